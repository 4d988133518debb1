#!/usr/bin/env bash
# Compression of the corpus PDFs and a 20-page scan at each level, side by side with
# Ghostscript's matching preset (niska = /screen, srednia = /ebook, wysoka = /printer), the
# lossless qpdf rewrite, and our own raster route (every page a JPEG): output bytes, seconds
# (median of RUNS runs), whether the text that pdftotext reads stayed byte for byte, and the
# form fields left. Then peak memory of a 100-page file against a 1-page file.
# Installs ghostscript when missing.
#   bench/bench_compress.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-3}"
corpus="$root/../shared/corpus/pdf"
cli="$build/cli/tekstoria-cli"
[ -x "$cli" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }
if ! command -v gs >/dev/null; then
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ghostscript >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
scan_pages=$(printf '1,%.0s' $(seq 20)); scan_pages=${scan_pages%,}
qpdf --empty --pages "$corpus/scan-bad.pdf" "$scan_pages" -- "$work/scan20.pdf"
qpdf --empty --pages "$corpus/GeoTopo-komprimiert.pdf" 1-100 -- "$work/pages100.pdf"
qpdf --empty --pages "$corpus/GeoTopo-komprimiert.pdf" 1 -- "$work/pages1.pdf"
inputs=("$corpus/GeoTopo-komprimiert.pdf" "$corpus/kio_sample.pdf" "$corpus/pdflatex-forms.pdf"
        "$corpus/pdf20-utf8-test.pdf" "$corpus/c02-22.pdf" "$corpus/scan-bad.pdf" "$work/scan20.pdf")

# Runs a command RUNS times into an empty $work/out; prints "seconds kilobytes" of the median
# run (by time).
measure() {
    local samples=()
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"; mkdir -p "$work/out"
        /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || true
        samples+=("$(tail -n 1 "$work/time")")
    done
    printf '%s\n' "${samples[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

# The output left in $work/out, or nothing.
output() { find "$work/out" -name '*.pdf' | head -n 1; }
fields() { qpdf --json --json-key=acroform "$1" 2>/dev/null | grep -c '"fullname"' || true; }
text_kept() { cmp -s <(pdftotext "$1" - 2>/dev/null) <(pdftotext "$2" - 2>/dev/null) && echo yes || echo no; }

row() { # input tool seconds output-file
    local size="-" text="-" form="-"
    if [ -n "$4" ] && [ -f "$4" ]; then
        size=$(stat -c %s "$4"); text=$(text_kept "$1" "$4"); form=$(fields "$4")
    else
        size="not written"
    fi
    printf '%-24s %-22s %8s %12s %6s %6s\n' "$(basename "$1")" "$2" "$3" "$size" "$text" "$form"
}

printf '%-24s %-22s %8s %12s %6s %6s\n' input tool seconds "output B" text fields
for input in "${inputs[@]}"; do
    printf '%-24s %-22s %8s %12s %6s %6s\n' "$(basename "$input")" "(input)" "" "$(stat -c %s "$input")" "" \
        "$(fields "$input")"
    read -r t _ <<<"$(measure qpdf --object-streams=generate --recompress-flate --compression-level=9 \
        "$input" "$work/out/qpdf.pdf")"
    row "$input" "qpdf rewrite" "$t" "$(output)"
    for level in niska:screen srednia:ebook wysoka:printer; do
        IFS=: read -r name preset <<<"$level"
        read -r t _ <<<"$(measure "$cli" compress --level "$name" --outdir "$work/out" "$input")"
        row "$input" "tekstoria $name" "$t" "$(output)"
        read -r t _ <<<"$(measure "$cli" compress --raster --level "$name" --outdir "$work/out" "$input")"
        row "$input" "tekstoria --raster $name" "$t" "$(output)"
        read -r t _ <<<"$(measure gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/$preset \
            -sOutputFile="$work/out/gs.pdf" "$input")"
        row "$input" "ghostscript /$preset" "$t" "$(output)"
    done
done

echo
for pages in 1 100; do
    read -r t m <<<"$(measure "$cli" compress --level wysoka --outdir "$work/out" "$work/pages$pages.pdf")"
    printf 'peak memory, %3d pages, text kept:   %8s KB (%s s)\n' "$pages" "$m" "$t"
    read -r t m <<<"$(measure "$cli" compress --raster --level wysoka --outdir "$work/out" "$work/pages$pages.pdf")"
    printf 'peak memory, %3d pages, raster 300:  %8s KB (%s s)\n' "$pages" "$m" "$t"
done
