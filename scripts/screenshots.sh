#!/usr/bin/env bash
# Renders every screen in its main states to PNG files: scripts/screenshots.sh [OUTPUT_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" "$root/build" >/dev/null
out="$(realpath -m "${1:-$root/screenshots}")"
# A home of its own: the screens store their settings, which must not touch the user's.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    "$root/build/tests/tekstoria-screenshots" "$out"
