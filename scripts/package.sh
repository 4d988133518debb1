#!/usr/bin/env bash
# Builds the Debian package from a Release build (without the tests):
#   scripts/package.sh [OUTPUT_DIR]   → OUTPUT_DIR/tekstoria_<version>_amd64.deb (default: dist/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/dist}")"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DTEKSTORIA_BUILD_TESTS=OFF
cpack --config "$root/build-release/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/tekstoria_*_amd64.deb
