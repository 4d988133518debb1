#!/usr/bin/env bash
# The command line's own cost, side by side in one run: `tekstoria-cli --version` against a
# program that does nothing but load the same libraries (Qt Core and Gui, Poppler, qpdf, libzip;
# bench_empty_peer); merging two 200-page text PDFs against `qpdf --empty --pages`; extracting
# one such file's 200 pages into one file each against `qpdf --split-pages`. Medians of hyperfine
# and their ratios; then the libraries tekstoria-cli loads, none of text recognition among them.
#   bench/bench_cli.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-30}"
cli="$build/cli/tekstoria-cli"
peer="$build/bench/bench_empty_peer"
maker="$build/bench/bench_make_text_pdf"
for program in "$cli" "$peer" "$maker"; do
    [ -x "$program" ] || { echo "build first: scripts/build.sh ($program is missing)" >&2; exit 2; }
done
if ! command -v hyperfine >/dev/null; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y -qq hyperfine >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$maker" "$work/a.pdf" 200 2>/dev/null
"$maker" "$work/b.pdf" 200 2>/dev/null

medians() {
    python3 -c 'import json,sys; print(" ".join(str(r["median"]) for r in json.load(open(sys.argv[1]))["results"]))' "$1"
}
ratio() { # NAME OURS THEIRS PEER
    awk -v n="$1" -v o="$2" -v t="$3" -v p="$4" \
        'BEGIN { printf "%-28s tekstoria %.1f ms, %s %.1f ms, ratio %.2f\n", n, o * 1000, p, t * 1000, o / t }'
}

hyperfine -N -w 5 -r "$runs" --export-json "$work/version.json" --style none \
    "$cli --version" "$peer" >/dev/null
read -r ours theirs <<<"$(medians "$work/version.json")"
ratio "--version:" "$ours" "$theirs" "empty program"

hyperfine -N -w 3 -r "$runs" --export-json "$work/merge.json" --style none \
    "$cli merge -o $work/ours.pdf $work/a.pdf $work/b.pdf" \
    "qpdf --empty --pages $work/a.pdf $work/b.pdf -- $work/theirs.pdf" >/dev/null
read -r ours theirs <<<"$(medians "$work/merge.json")"
ratio "merge 2 x 200 pages:" "$ours" "$theirs" "qpdf"

mkdir -p "$work/ours" "$work/theirs"
hyperfine -w 3 -r "$runs" --export-json "$work/split.json" --style none \
    --prepare "rm -rf $work/ours $work/theirs; mkdir $work/ours $work/theirs" \
    "$cli split --separate --pages 1-200 --outdir $work/ours $work/a.pdf" \
    "qpdf --split-pages $work/a.pdf $work/theirs/page-%d.pdf" >/dev/null
read -r ours theirs <<<"$(medians "$work/split.json")"
ratio "split 200 pages apart:" "$ours" "$theirs" "qpdf"

echo "inputs: 2 x 200 text pages, $(stat -c %s "$work/a.pdf") and $(stat -c %s "$work/b.pdf") bytes"
echo "libraries tekstoria-cli loads: $(ldd "$cli" | wc -l) (the empty program: $(ldd "$peer" | wc -l))"
recognition=$(ldd "$cli" | grep -E -o 'lib(tesseract|lept|heif|secret-1|Qt6Network)[^ ]*' || true)
echo "of text recognition, HEIC, the secret store and the network: ${recognition:-none}"
