#!/usr/bin/env bash
# Compression at each level against the same work done with public tools
# (pdftoppm -jpeg at the level's resolution and quality, then img2pdf), with Ghostscript's
# presets for reference on size; then peak memory of a 100-page file against a 1-page file.
# Median of RUNS runs. Installs img2pdf and ghostscript when missing.
#   bench/bench_compress.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-3}"
corpus="$root/../shared/corpus/pdf"
cli="$build/cli/tekstoria-cli"
[ -x "$cli" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }
if ! command -v img2pdf >/dev/null || ! command -v gs >/dev/null; then
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq img2pdf ghostscript >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
qpdf --empty --pages "$corpus/kio_sample.pdf" 1-10 -- "$work/text10.pdf"
scan_pages=$(printf '1,%.0s' $(seq 20)); scan_pages=${scan_pages%,}
qpdf --empty --pages "$corpus/scan-bad.pdf" "$scan_pages" -- "$work/scan20.pdf"
qpdf --empty --pages "$corpus/GeoTopo-komprimiert.pdf" 1-100 -- "$work/pages100.pdf"
qpdf --empty --pages "$corpus/GeoTopo-komprimiert.pdf" 1 -- "$work/pages1.pdf"

# Runs a command RUNS times; prints "seconds kilobytes" of the median run (by time).
measure() {
    local samples=()
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"; mkdir -p "$work/out"
        /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
        samples+=("$(tail -n 1 "$work/time")")
    done
    printf '%s\n' "${samples[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

pipeline() { # input dpi quality
    pdftoppm -jpeg -r "$2" -jpegopt "quality=$3" "$1" "$work/out/page" && img2pdf "$work"/out/page*.jpg -o "$work/out/out.pdf"
}
export -f pipeline
export work

size_of() { stat -c %s "$(ls "$work"/out/*.pdf | head -n 1)"; }

printf '%-10s %-8s %-26s %8s %10s %12s\n' input level tool seconds "peak KB" "output B"
for input in text10 scan20; do
    for level in niska:72:30 srednia:150:50 wysoka:300:70; do
        IFS=: read -r name dpi quality <<<"$level"
        read -r t m <<<"$(measure "$cli" compress --level "$name" --outdir "$work/out" "$work/$input.pdf")"
        printf '%-10s %-8s %-26s %8s %10s %12s\n' "$input" "$name" tekstoria "$t" "$m" "$(size_of)"
        read -r t m <<<"$(measure bash -c "pipeline '$work/$input.pdf' $dpi $quality")"
        printf '%-10s %-8s %-26s %8s %10s %12s\n' "" "" "pdftoppm + img2pdf" "$t" "$m" "$(stat -c %s "$work/out/out.pdf")"
    done
    for preset in screen ebook printer; do
        read -r t m <<<"$(measure gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/$preset \
            -sOutputFile="$work/out/gs.pdf" "$work/$input.pdf")"
        printf '%-10s %-8s %-26s %8s %10s %12s\n' "$input" "" "ghostscript /$preset" "$t" "$m" "$(stat -c %s "$work/out/gs.pdf")"
    done
done

echo
for pages in 1 100; do
    read -r t m <<<"$(measure "$cli" compress --level wysoka --outdir "$work/out" "$work/pages$pages.pdf")"
    printf 'peak memory, %3d pages at 300 dpi: %8s KB (%s s)\n' "$pages" "$m" "$t"
done
