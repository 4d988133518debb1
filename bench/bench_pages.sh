#!/usr/bin/env bash
# Page work of tekstoria-cli side by side with the qpdf command line: merging 2 x 200 pages
# (against `qpdf --empty --pages`) and extracting 200 pages to one file each (against
# `qpdf --split-pages`), whole commands timed by hyperfine; medians, ratios, and the total size
# of the files each writes. Installs hyperfine when missing.
#   bench/bench_pages.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-15}"
corpus="$root/../shared/corpus/pdf"
cli="$build/cli/tekstoria-cli"
[ -x "$cli" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }
source "$root/bench/paired.sh"
need_hyperfine

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Two 200-page documents of real content (GeoTopo has 117 pages of text and figures).
qpdf --empty --pages "$corpus/GeoTopo-komprimiert.pdf" "$corpus/GeoTopo-komprimiert.pdf" 1-83 -- "$work/big1.pdf"
qpdf --empty --pages "$corpus/GeoTopo-komprimiert.pdf" 30-117 "$corpus/GeoTopo-komprimiert.pdf" 1-112 -- "$work/big2.pdf"

# Median seconds of each command, in order, from hyperfine's JSON.
medians() {
    python3 -c 'import json,sys; print(" ".join(str(r["median"]) for r in json.load(open(sys.argv[1]))["results"]))' "$1"
}

hyperfine -N -w 3 -r "$runs" --export-json "$work/merge.json" --style none \
    "$cli merge -o $work/ours.pdf $work/big1.pdf $work/big2.pdf" \
    "qpdf --empty --pages $work/big1.pdf $work/big2.pdf -- $work/theirs.pdf" >/dev/null
read -r ours theirs <<<"$(medians "$work/merge.json")"
awk -v o="$ours" -v t="$theirs" -v os="$(stat -c %s "$work/ours.pdf")" -v ts="$(stat -c %s "$work/theirs.pdf")" \
    'BEGIN { printf "merge 2 x 200 pages:    tekstoria %.3f s, qpdf %.3f s, ratio %.2f; sizes %d / %d bytes\n", o, t, o / t, os, ts }'

mkdir -p "$work/ours" "$work/theirs"
hyperfine -w 3 -r "$runs" --export-json "$work/split.json" --style none \
    --prepare "rm -rf $work/ours $work/theirs; mkdir $work/ours $work/theirs" \
    "$cli split --separate --pages 1-200 --outdir $work/ours $work/big1.pdf" \
    "qpdf --split-pages $work/big1.pdf $work/theirs/page-%d.pdf" >/dev/null
read -r ours theirs <<<"$(medians "$work/split.json")"
# The last prepare emptied both folders: write each once more to compare what they write.
rm -rf "$work/ours" "$work/theirs"; mkdir "$work/ours" "$work/theirs"
"$cli" split --separate --pages 1-200 --outdir "$work/ours" "$work/big1.pdf" >/dev/null
qpdf --split-pages "$work/big1.pdf" "$work/theirs/page-%d.pdf"
total() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }'; }
larger=0
for page in $(seq 200); do
    [ "$(stat -c %s "$work/ours/big1_strona_$page.pdf")" -le "$(stat -c %s "$(printf "$work/theirs/page-%03d.pdf" "$page")")" ] ||
        larger=$((larger + 1))
done
awk -v o="$ours" -v t="$theirs" -v os="$(total "$work/ours")" -v ts="$(total "$work/theirs")" \
    -v on="$(ls "$work/ours" | wc -l)" -v tn="$(ls "$work/theirs" | wc -l)" -v larger="$larger" \
    'BEGIN { printf "split 200 pages apart:  tekstoria %.3f s, qpdf %.3f s, ratio %.2f; %d files %d bytes / %d files %d bytes; %d of ours larger than qpdf'"'"'s page\n", o, t, o / t, on, os, tn, ts, larger }'
