#!/usr/bin/env bash
# Local text recognition of a 20-page scanned PDF (pages of the corpus's Polish sample text,
# printed to PDF by LibreOffice and turned into 300-dpi JPEG pages, so the text is known) with
# `tekstoria-cli ocr`, side by side with the command-line pipeline `pdftoppm -r 216` +
# `tesseract -l pol+eng` page by page: time ratio and character error rate of both against the
# known text; then the PDF with a text layer (`ocr --pdf`) against `ocrmypdf --jobs 2 -l pol+eng
# --output-type pdf`: time, size against the input, error rate of the text pdftotext reads; then
# the peak memory of our run on 20 and on 100 pages. Installs img2pdf and ocrmypdf when missing.
#   bench/bench_ocr.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cli="$build/cli/tekstoria-cli"
cer="$build/bench/bench_cer"
corpus="$root/../shared/corpus"
soffice="$(command -v soffice || echo /usr/lib/libreoffice/program/soffice)"
[ -x "$cli" ] && [ -x "$cer" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }
if ! command -v img2pdf >/dev/null || ! command -v ocrmypdf >/dev/null; then
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq img2pdf ocrmypdf >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$corpus/web-text/sample_pl.txt" "$work/sample.txt"
"$soffice" -env:UserInstallation="file://$work/profile" --headless --convert-to pdf --outdir "$work" \
    "$work/sample.txt" >/dev/null 2>&1
pages=$(pdfinfo "$work/sample.pdf" | awk '/^Pages:/ {print $2}')

# A text PDF of N pages cycling through the sample's pages, and its scan.
make_scan() {
    local n=$1 list=() i
    for ((i = 0; i < n; i++)); do list+=("$work/sample.pdf" "$(( i % pages + 1 ))"); done
    qpdf --empty --pages "${list[@]}" -- "$work/text$n.pdf"
    rm -rf "$work/jpeg"; mkdir "$work/jpeg"
    pdftoppm -r 300 -jpeg -jpegopt quality=75 "$work/text$n.pdf" "$work/jpeg/page"
    img2pdf --imgsize 300dpi "$work"/jpeg/page-*.jpg -o "$work/scan$n.pdf"
}
make_scan 20
pdftotext -layout "$work/text20.pdf" "$work/truth.txt"

# Ours: one process, the document's pages on as many workers as there are cores.
/usr/bin/time -f '%e %M' -o "$work/ours.time" "$cli" ocr --outdir "$work" "$work/scan20.pdf" >/dev/null
# The document's text: paragraphs as lines, page breaks as form feeds (the part's own line
# ends and its head with the namespace declarations dropped first).
unzip -p "$work/scan20.docx" word/document.xml | tr -d '\n' |
    sed -e 's#<w:br w:type="page"/>#\f#g' -e 's#</w:p>#\n#g' -e 's#<w:p/>#\n#g' -e 's#<[^>]*>##g' |
    sed -e 's/&amp;/\&/g; s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/'"'"'/g' > "$work/ours.txt"

# The command line, as a user would run it (and again with OpenMP limited to one thread).
peer() {
    pdftoppm -r 216 "$work/scan20.pdf" "$work/page"
    for page in "$work"/page-*.ppm; do tesseract "$page" stdout -l pol+eng 2>/dev/null; printf '\f'; done
}
start=$(date +%s.%N); peer > "$work/peer.txt"; end=$(date +%s.%N)
peer_s=$(echo "$end - $start" | bc)
rm -f "$work"/page-*.ppm
start=$(date +%s.%N); OMP_THREAD_LIMIT=1 peer > "$work/peer1.txt"; end=$(date +%s.%N)
peer1_s=$(echo "$end - $start" | bc)

read -r ours_s ours_kb < "$work/ours.time"
printf '20 pages, %d cores\n' "$(nproc)"
printf 'tekstoria-cli ocr:            %6.1f s  %s\n' "$ours_s" "$("$cer" "$work/ours.txt" "$work/truth.txt")"
printf 'pdftoppm + tesseract:         %6.1f s  %s  (ratio %.2f)\n' "$peer_s" \
    "$("$cer" "$work/peer.txt" "$work/truth.txt")" "$(echo "$ours_s / $peer_s" | bc -l)"
printf 'same, OMP_THREAD_LIMIT=1:     %6.1f s  (ratio %.2f)\n' "$peer1_s" "$(echo "$ours_s / $peer1_s" | bc -l)"

# The same scan as a PDF with a text layer.
/usr/bin/time -f '%e %M' -o "$work/layer.time" "$cli" ocr --pdf --outdir "$work" "$work/scan20.pdf" >/dev/null
/usr/bin/time -f '%e %M' -o "$work/ocrmypdf.time" \
    ocrmypdf --jobs 2 -l pol+eng --output-type pdf "$work/scan20.pdf" "$work/ocrmypdf.pdf" >/dev/null 2>&1
pdftotext "$work/scan20_OCR.pdf" "$work/layer.txt"
pdftotext "$work/ocrmypdf.pdf" "$work/ocrmypdf.txt"
read -r layer_s layer_kb < "$work/layer.time"
read -r ocrmypdf_s _ < "$work/ocrmypdf.time"
input_b=$(stat -c %s "$work/scan20.pdf")
printf 'PDF with a text layer, input %d bytes
' "$input_b"
printf 'tekstoria-cli ocr --pdf:      %6.1f s  %s  %d bytes (x%.3f)  time ratio %.2f\n' "$layer_s" \
    "$("$cer" "$work/layer.txt" "$work/truth.txt")" "$(stat -c %s "$work/scan20_OCR.pdf")" \
    "$(echo "$(stat -c %s "$work/scan20_OCR.pdf") / $input_b" | bc -l)" "$(echo "$layer_s / $ocrmypdf_s" | bc -l)"
printf 'ocrmypdf --jobs 2:            %6.1f s  %s  %d bytes (x%.3f)\n' "$ocrmypdf_s" \
    "$("$cer" "$work/ocrmypdf.txt" "$work/truth.txt")" "$(stat -c %s "$work/ocrmypdf.pdf")" \
    "$(echo "$(stat -c %s "$work/ocrmypdf.pdf") / $input_b" | bc -l)"

make_scan 100
/usr/bin/time -f '%e %M' -o "$work/ours100.time" "$cli" ocr --outdir "$work" "$work/scan100.pdf" >/dev/null
read -r s100 kb100 < "$work/ours100.time"
printf 'peak memory of tekstoria-cli ocr: %d MB for 20 pages, %d MB for 100 pages (%.0f s)\n' \
    $((ours_kb / 1024)) $((kb100 / 1024)) "$s100"
/usr/bin/time -f '%e %M' -o "$work/layer100.time" "$cli" ocr --pdf --outdir "$work" "$work/scan100.pdf" >/dev/null
read -r l100 lkb100 < "$work/layer100.time"
printf 'peak memory of tekstoria-cli ocr --pdf: %d MB for 20 pages, %d MB for 100 pages (%.0f s)\n' \
    $((layer_kb / 1024)) $((lkb100 / 1024)) "$l100"
