#!/usr/bin/env bash
# Renders every screen in its main states to PNG files: scripts/screenshots.sh [OUTPUT_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" "$root/build" >/dev/null
"$root/build/tests/tekstoria-screenshots" "${1:-$root/screenshots}"
