#!/usr/bin/env bash
# Merge speed and peak memory of tekstoria-cli against the qpdf command line and pdfunite, on
# 2 x 200-page PDFs and on 50 small PDFs made from the shared corpus. Median of RUNS runs.
#   bench/bench_merge.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-5}"
corpus="$root/../shared/corpus/pdf"
cli="$build/cli/tekstoria-cli"
[ -x "$cli" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }
[ -d "$corpus" ] || { echo "missing corpus: $corpus" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Two 200-page documents of real content (GeoTopo has 117 pages, text and figures).
qpdf --empty --pages "$corpus/GeoTopo-komprimiert.pdf" "$corpus/GeoTopo-komprimiert.pdf" 1-83 -- "$work/big1.pdf"
qpdf --empty --pages "$corpus/GeoTopo-komprimiert.pdf" 30-117 "$corpus/GeoTopo-komprimiert.pdf" 1-112 -- "$work/big2.pdf"
# Fifty small documents: single pages of the corpus files.
mkdir -p "$work/small"
qpdf --split-pages "$corpus/kio_sample.pdf" "$work/small/kio-%d.pdf"
qpdf --split-pages "$corpus/GeoTopo-komprimiert.pdf" --pages "$corpus/GeoTopo-komprimiert.pdf" 1-34 -- "$work/small/geo-%d.pdf"
cp "$corpus/c02-22.pdf" "$work/small/c02.pdf"
cp "$corpus/pdflatex-forms.pdf" "$work/small/forms.pdf"
cp "$corpus/scan-bad.pdf" "$work/small/scan.pdf"
cp "$corpus/kio_sample.pdf" "$work/small/kio.pdf"
mapfile -t small < <(find "$work/small" -name '*.pdf' | sort | head -n 50)

# Prints "seconds kilobytes" of the median run (by time).
measure() {
    local samples=()
    for _ in $(seq "$runs"); do
        rm -f "$work/out.pdf"
        /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
        samples+=("$(tail -n 1 "$work/time")")
    done
    printf '%s\n' "${samples[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

report() {
    local name="$1"; shift
    local ours qpdfline unite
    ours=$(measure "$cli" merge -o "$work/out.pdf" "$@")
    qpdfline=$(measure qpdf --empty --pages "$@" -- "$work/out.pdf")
    unite=$(measure pdfunite "$@" "$work/out.pdf")
    read -r ot om <<<"$ours"; read -r qt qm <<<"$qpdfline"; read -r ut um <<<"$unite"
    printf '%-22s %-12s %8s s %9s KB\n' "$name" "tekstoria" "$ot" "$om"
    printf '%-22s %-12s %8s s %9s KB\n' "" "qpdf" "$qt" "$qm"
    printf '%-22s %-12s %8s s %9s KB\n' "" "pdfunite" "$ut" "$um"
    awk -v ot="$ot" -v om="$om" -v qt="$qt" -v qm="$qm" -v ut="$ut" -v um="$um" 'BEGIN {
        printf "%-22s time vs qpdf %.2f, vs pdfunite %.2f; memory vs qpdf %.2f, vs pdfunite %.2f\n", "",
            (qt > 0 ? ot / qt : 0), (ut > 0 ? ot / ut : 0), om / qm, om / um }'
}

echo "inputs: 2 x 200 pages ($(du -ch "$work/big1.pdf" "$work/big2.pdf" | tail -n 1 | cut -f1)), 50 small PDFs; median of $runs runs"
report "2 x 200 pages" "$work/big1.pdf" "$work/big2.pdf"
report "50 small PDFs" "${small[@]}"
