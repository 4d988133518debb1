#!/usr/bin/env bash
# Time from launching tekstoria to its first drawn frame (warm starts, offscreen), median of RUNS.
#   bench/bench_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-10}"
app="$build/app/tekstoria"
[ -x "$app" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
chmod 700 "$home"

samples=()
for i in $(seq 0 "$runs"); do
    start=$(date +%s%3N)
    shown=$(HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen TEKSTORIA_BENCH_QUIT_WHEN_SHOWN=1 \
        "$app" 2>/dev/null | sed -n 's/^shown //p')
    # The first run warms the caches and is not counted.
    [ "$i" -eq 0 ] || samples+=($(( shown - start )))
done
printf '%s\n' "${samples[@]}" | sort -n | awk -v runs="$runs" '
    { a[NR] = $1 } END { printf "start-up to first frame: median %d ms, min %d ms, max %d ms (%d warm runs)\n",
                                a[int((NR + 1) / 2)], a[1], a[NR], runs }'
