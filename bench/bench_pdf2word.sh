#!/usr/bin/env bash
# The text-extraction method of PDF to Word (`tekstoria-cli pdf2word --text-only`) on a 200-page
# text PDF made from the shared corpus, side by side with `pdftotext` on the same file: median
# time and peak memory of RUNS runs, and the time ratio.
#   bench/bench_pdf2word.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-5}"
corpus="$root/../shared/corpus/pdf"
cli="$build/cli/tekstoria-cli"
[ -x "$cli" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
qpdf --empty --pages "$corpus/GeoTopo-komprimiert.pdf" "$corpus/GeoTopo-komprimiert.pdf" 1-83 -- "$work/200.pdf"

# Prints "seconds kilobytes" of the median run (by time).
measure() {
    local samples=()
    for _ in $(seq "$runs"); do
        rm -f "$work"/*.docx "$work"/*.txt
        /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
        samples+=("$(tail -n 1 "$work/time")")
    done
    printf '%s\n' "${samples[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

read -r ours_s ours_kb < <(measure "$cli" pdf2word --text-only --outdir "$work" "$work/200.pdf")
read -r peer_s peer_kb < <(measure pdftotext "$work/200.pdf" "$work/200.txt")
printf 'pdf2word --text-only: %s s, %s KB\n' "$ours_s" "$ours_kb"
printf 'pdftotext:            %s s, %s KB\n' "$peer_s" "$peer_kb"
printf 'time ratio: %.2f\n' "$(echo "$ours_s / $peer_s" | bc -l)"
