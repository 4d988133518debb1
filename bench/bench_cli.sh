#!/usr/bin/env bash
# The command line's own cost, side by side in one run: `tekstoria-cli --version` against a
# program that does nothing but load the same libraries (Qt Core and Gui, Poppler, qpdf, libzip;
# bench_empty_peer); merging two 200-page text PDFs against `qpdf --empty --pages`; extracting
# one such file's 200 pages into one file each against `qpdf --split-pages`. Medians of paired runs
# and their ratios; then the libraries tekstoria-cli loads, none of text recognition among them.
#   bench/bench_cli.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-15}"
cli="$build/cli/tekstoria-cli"
peer="$build/bench/bench_empty_peer"
maker="$build/bench/bench_make_text_pdf"
for program in "$cli" "$peer" "$maker"; do
    [ -x "$program" ] || { echo "build first: scripts/build.sh ($program is missing)" >&2; exit 2; }
done
source "$root/bench/paired.sh"
need_hyperfine

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$maker" "$work/a.pdf" 200 2>/dev/null
"$maker" "$work/b.pdf" 200 2>/dev/null

paired "--version:" "empty program" "" "$cli --version" "$peer"
paired "merge 2 x 200 pages:" "qpdf" "" \
    "$cli merge -o $work/ours.pdf $work/a.pdf $work/b.pdf" \
    "qpdf --empty --pages $work/a.pdf $work/b.pdf -- $work/theirs.pdf"
paired "split 200 pages apart:" "qpdf" "rm -rf $work/ours $work/theirs; mkdir $work/ours $work/theirs" \
    "$cli split --separate --pages 1-200 --outdir $work/ours $work/a.pdf" \
    "qpdf --split-pages $work/a.pdf $work/theirs/page-%d.pdf"

echo "inputs: 2 x 200 text pages, $(stat -c %s "$work/a.pdf") and $(stat -c %s "$work/b.pdf") bytes"
echo "libraries tekstoria-cli loads: $(ldd "$cli" | wc -l) (the empty program: $(ldd "$peer" | wc -l))"
recognition=$(ldd "$cli" | awk '{ print $1 }' | grep -E '^lib(tesseract|lept|heif|secret-1|Qt6Network)' | tr '\n' ' ' || true)
echo "of text recognition, HEIC, the secret store and the network: ${recognition:-none}"
