#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh [BUILD_DIR] [extra cmake options...]
# TEKSTORIA_BUILD_TARGET builds that target only (and what it needs) instead of everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" ${TEKSTORIA_BUILD_TARGET:+--target "$TEKSTORIA_BUILD_TARGET"}
