#!/usr/bin/env bash
# Conversion of 10 small office documents (4 DOCX, 3 XLSX, 3 PPTX from the shared corpus) with
# tekstoria-cli convert (one run per file, as convertBatch does) against a shell loop of plain
# `soffice --headless --convert-to pdf` with the default profile. Both sides are warmed once.
# Also the first conversion of a fresh tekstoria-cli process against a warm per-file time.
#   bench/bench_convert.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-3}"
corpus="$root/../shared/corpus"
cli="$build/cli/tekstoria-cli"
soffice="$(command -v soffice || echo /usr/lib/libreoffice/program/soffice)"
[ -x "$cli" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }
[ -x "$soffice" ] || { echo "LibreOffice (soffice) is needed" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
for i in 1 2 3 4; do cp "$corpus/word-processing/stress017.docx" "$work/in/dokument$i.docx"; done
for i in 1 2 3; do cp "$corpus/spreadsheets/51626_contact.xlsx" "$work/in/arkusz$i.xlsx"; done
for i in 1 2 3; do cp "$corpus/presentations/LibreOfficeImpress_odp_1.3.odp" "$work/in/tmp$i.odp"; done
# Small PPTX files: the corpus presentation saved as PPTX by LibreOffice itself.
(cd "$work/in" && "$soffice" --headless --convert-to pptx --outdir "$work/in" tmp1.odp >/dev/null 2>&1)
for i in 1 2 3; do cp "$work/in/tmp1.pptx" "$work/in/slajdy$i.pptx"; done
rm -f "$work/in"/tmp*
mapfile -t files < <(find "$work/in" -type f | sort)

plain_loop() {
    for f in "${files[@]}"; do "$soffice" --headless --convert-to pdf --outdir "$work/out" "$f" >/dev/null 2>&1; done
}
ours() {
    "$cli" convert --outdir "$work/out" "${files[@]}" >/dev/null 2>&1
}
first_only() {
    "$cli" convert --outdir "$work/out" "${files[0]}" >/dev/null 2>&1
}
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
median() { sort -n | sed -n "$(( ($1 + 1) / 2 ))p"; }

plain_loop; ours # warm both profiles
# Warm per-file time of the same DOCX inside a batch, for the first-file comparison.
warm_docx() { "$cli" convert --outdir "$work/out" "${files[0]}" "${files[1]}" "${files[2]}" "${files[3]}" >/dev/null 2>&1; }
plain=$(for _ in $(seq "$runs"); do rm -f "$work/out"/*; seconds plain_loop; done | median "$runs")
mine=$(for _ in $(seq "$runs"); do rm -f "$work/out"/*; seconds ours; done | median "$runs")
first=$(for _ in $(seq "$runs"); do rm -f "$work/out"/*; seconds first_only; done | median "$runs")
docx4=$(for _ in $(seq "$runs"); do rm -f "$work/out"/*; seconds warm_docx; done | median "$runs")
count=${#files[@]}
printf 'files: %d (DOCX, XLSX, PPTX)\n' "$count"
printf 'plain soffice loop: %.2f s (%.2f s per file)\n' "$plain" "$(echo "$plain / $count" | bc -l)"
printf 'tekstoria-cli:      %.2f s (%.2f s per file)  ratio %.2f\n' "$mine" "$(echo "$mine / $count" | bc -l)" \
    "$(echo "$mine / $plain" | bc -l)"
printf 'first file (%s) of a fresh process: %.2f s; a DOCX within a batch of four: %.2f s\n' "$(basename "${files[0]}")" "$first" \
    "$(echo "$docx4 / 4" | bc -l)"
