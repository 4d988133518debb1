#!/usr/bin/env bash
# Installs what is missing, builds Tekstoria and starts it with the given files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
# Only what the window runs: the tests are built by scripts/test.sh.
TEKSTORIA_BUILD_TARGET=tekstoria_run_set "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$root/build/app/tekstoria" "$@"
