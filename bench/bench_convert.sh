#!/usr/bin/env bash
# Conversion of 10 small office documents (4 DOCX, 3 XLSX, 3 PPTX from the shared corpus) with
# tekstoria-cli convert (one LibreOffice kept for the batch) against a shell loop of plain
# `soffice --headless --convert-to pdf` (one start per file) and against one `soffice` given all
# ten files, each with a warm profile of its own. Also a batch of one file (worker start and end
# included) against one plain `soffice` run, and the peak memory of the kept LibreOffice.
# LibreOffice runs its graphics self-tests at each start until a start with a window records its
# version in the profile (ours records it too): the plain runs are timed both with a profile only
# ever used headless, as a script's would be, and with one that has seen a window.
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
mkdir -p "$work/in" "$work/out" "$work/cache"
# Our profiles in a folder of this run, so that its LibreOffice can be told from any other.
export XDG_CACHE_HOME="$work/cache"
plain_profile="-env:UserInstallation=file://$work/plain-profile"
seen_profile="-env:UserInstallation=file://$work/seen-profile"
# Yesterday's route, one LibreOffice per document, is what tekstoria-cli falls back to when the
# kept one cannot come up: a soffice that refuses to listen (and otherwise is the real one).
cat > "$work/soffice-per-document" <<EOS
#!/bin/sh
for a; do case "\$a" in --accept=*) exit 1;; esac; done
exec "$soffice" "\$@"
EOS
chmod +x "$work/soffice-per-document"
mkdir -p "$work/config-per-document/Tekstoria"
printf '[General]\nsoffice.customPath=%s\n' "$work/soffice-per-document" \
    > "$work/config-per-document/Tekstoria/Tekstoria.conf"
for i in 1 2 3 4; do cp "$corpus/word-processing/stress017.docx" "$work/in/dokument$i.docx"; done
for i in 1 2 3; do cp "$corpus/spreadsheets/51626_contact.xlsx" "$work/in/arkusz$i.xlsx"; done
for i in 1 2 3; do cp "$corpus/presentations/LibreOfficeImpress_odp_1.3.odp" "$work/in/tmp$i.odp"; done
# Small PPTX files: the corpus presentation saved as PPTX by LibreOffice itself.
(cd "$work/in" && "$soffice" --headless --convert-to pptx --outdir "$work/in" tmp1.odp >/dev/null 2>&1)
for i in 1 2 3; do cp "$work/in/tmp1.pptx" "$work/in/slajdy$i.pptx"; done
rm -f "$work/in"/tmp*
mapfile -t files < <(find "$work/in" -type f | sort)

plain_loop() {
    for f in "${files[@]}"; do
        "$soffice" "$plain_profile" --headless --convert-to pdf --outdir "$work/out" "$f" >/dev/null 2>&1
    done
}
plain_all() {
    "$soffice" "$plain_profile" --headless --convert-to pdf --outdir "$work/out" "${files[@]}" >/dev/null 2>&1
}
plain_one() {
    "$soffice" "$plain_profile" --headless --convert-to pdf --outdir "$work/out" "${files[0]}" >/dev/null 2>&1
}
ours() {
    "$cli" convert --outdir "$work/out" "${files[@]}" >/dev/null 2>&1
}
ours_one() {
    "$cli" convert --outdir "$work/out" "${files[0]}" >/dev/null 2>&1
}
per_document() {
    XDG_CONFIG_HOME="$work/config-per-document" XDG_CACHE_HOME="$work/cache-per-document" \
        "$cli" convert --outdir "$work/out" "${files[@]}" >/dev/null 2>&1
}
per_document_one() {
    XDG_CONFIG_HOME="$work/config-per-document" XDG_CACHE_HOME="$work/cache-per-document" \
        "$cli" convert --outdir "$work/out" "${files[0]}" >/dev/null 2>&1
}
seen_all() {
    "$soffice" "$seen_profile" --headless --convert-to pdf --outdir "$work/out" "${files[@]}" >/dev/null 2>&1
}
seen_one() {
    "$soffice" "$seen_profile" --headless --convert-to pdf --outdir "$work/out" "${files[0]}" >/dev/null 2>&1
}
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
median() { sort -n | sed -n "$(( ($1 + 1) / 2 ))p"; }
timed() { for _ in $(seq "$runs"); do rm -f "$work/out"/*; seconds "$1"; done | median "$runs"; }

# The largest resident size any process of our LibreOffice reached, sampled while a batch runs
# (the kernel keeps each process's peak as VmHWM).
peak_of_ours() {
    local peak=0 kb pid
    while [ ! -e "$work/done" ]; do
        for pid in $(pgrep -f "$work/cache" || true); do
            kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
            [ "${kb:-0}" -gt "$peak" ] && peak=$kb
        done
        echo "$peak" > "$work/peak"
        sleep 0.05
    done
}

plain_loop; ours; per_document # warm every profile
# The plain profile as a start with a window would leave it: this version recorded.
cp -a "$work/plain-profile" "$work/seen-profile"
version=$("$soffice" "$plain_profile" --version | grep -o '[0-9][0-9]*\.[0-9][0-9]*' | head -1)
sed -i "s|</oor:items>|<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>$version</value></prop></item></oor:items>|" \
    "$work/seen-profile/user/registrymodifications.xcu"
plain=$(timed plain_loop)
before=$(timed per_document)
one_before=$(timed per_document_one)
all=$(timed plain_all)
all_seen=$(timed seen_all)
mine=$(timed ours)
one_plain=$(timed plain_one)
one_seen=$(timed seen_one)
one_mine=$(timed ours_one)
rm -f "$work/out"/* "$work/done"
peak_of_ours & sampler=$!
ours
touch "$work/done"; wait "$sampler"
count=${#files[@]}
printf 'files: %d (DOCX, XLSX, PPTX), median of %d runs\n' "$count" "$runs"
printf 'plain soffice loop:      %6.2f s (%.2f s per file)\n' "$plain" "$(echo "$plain / $count" | bc -l)"
printf 'one soffice, all files:  %6.2f s (profile that has seen a window: %.2f s)\n' "$all" "$all_seen"
printf 'tekstoria-cli:           %6.2f s (%.2f s per file)  ratio %.2f to the loop, %.2f to one soffice (%.2f to the other profile)\n' \
    "$mine" "$(echo "$mine / $count" | bc -l)" "$(echo "$mine / $plain" | bc -l)" "$(echo "$mine / $all" | bc -l)" \
    "$(echo "$mine / $all_seen" | bc -l)"
printf 'one LibreOffice per document (the route before): %6.2f s  ours: ratio %.2f\n' "$before" \
    "$(echo "$mine / $before" | bc -l)"
printf 'one file (%s): tekstoria-cli %.2f s, one LibreOffice per document %.2f s (ratio %.2f), plain soffice %.2f s (ratio %.2f; %.2f s with the other profile, ratio %.2f)\n' \
    "$(basename "${files[0]}")" "$one_mine" "$one_before" "$(echo "$one_mine / $one_before" | bc -l)" "$one_plain" \
    "$(echo "$one_mine / $one_plain" | bc -l)" "$one_seen" "$(echo "$one_mine / $one_seen" | bc -l)"
printf 'peak memory of the kept LibreOffice (largest process): %d MB\n' "$(( $(cat "$work/peak") / 1024 ))"
