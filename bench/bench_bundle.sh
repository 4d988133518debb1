#!/usr/bin/env bash
# What the bundle features cost a merge: `tekstoria-cli merge` of two 200-page documents with
# bookmarks (made from the corpus's GeoTopo report) as it is now (a bookmark per file, the inputs'
# bookmarks and named destinations kept) against the same command built from BASE_REVISION, before
# merges kept any of that; and with page numbers against without. Medians of paired rounds
# (hyperfine) and their ratios. The base is built once into bench/.base-build (a git worktree).
#   bench/bench_bundle.sh [BUILD_DIR] [BASE_REVISION] [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
# By default the commit before bookmarks were carried into merges.
first=$(git -C "$root" log --format=%H --reverse -S copyNamedDestinations -- core/pdf/pdfdocument.h | sed -n 1p)
base="${2:-${first}~1}"
rounds="${3:-11}"
corpus="$root/../shared/corpus/pdf"
cli="$build/cli/tekstoria-cli"
[ -x "$cli" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }
source "$root/bench/paired.sh"
need_hyperfine

# The base command line, built from its own worktree (ccache shares what did not change).
baseDir="$root/bench/.base-build"
baseRev=$(git -C "$root" rev-parse "$base")
if [ ! -x "$baseDir/build/cli/tekstoria-cli" ] || [ "$(cat "$baseDir/revision" 2>/dev/null)" != "$baseRev" ]; then
    rm -rf "$baseDir"
    git -C "$root" worktree prune
    git -C "$root" worktree add --detach "$baseDir/source" "$baseRev" >/dev/null
    launcher=(); command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    CCACHE_NOHASHDIR=1 CCACHE_BASEDIR="$baseDir" cmake -S "$baseDir/source" -B "$baseDir/build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
    CCACHE_NOHASHDIR=1 CCACHE_BASEDIR="$baseDir" cmake --build "$baseDir/build" --target tekstoria-cli >/dev/null
    echo "$baseRev" >"$baseDir/revision"
fi
old="$baseDir/build/cli/tekstoria-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Two 200-page documents of real content, each with the report's table of contents.
qpdf "$corpus/GeoTopo-komprimiert.pdf" --pages "$corpus/GeoTopo-komprimiert.pdf" \
    "$corpus/GeoTopo-komprimiert.pdf" 1-83 -- "$work/a.pdf"
qpdf "$corpus/GeoTopo-komprimiert.pdf" --pages "$corpus/GeoTopo-komprimiert.pdf" 30-117 \
    "$corpus/GeoTopo-komprimiert.pdf" 1-112 -- "$work/b.pdf"

paired_label=now paired_width=34
paired "merge with bookmarks:" "before ($(git -C "$root" rev-parse --short "$baseRev"))" "" \
    "$cli merge -o $work/now.pdf $work/a.pdf $work/b.pdf" \
    "$old merge -o $work/before.pdf $work/a.pdf $work/b.pdf"
paired "merge with page numbers:" "without" "" \
    "$cli merge --page-numbers {n}/{N} -o $work/numbered.pdf $work/a.pdf $work/b.pdf" \
    "$cli merge -o $work/plain.pdf $work/a.pdf $work/b.pdf"
echo "bookmarks: now $(mutool show "$work/now.pdf" outline | wc -l), before $(mutool show "$work/before.pdf" outline | wc -l)"
echo "sizes: now $(stat -c %s "$work/now.pdf"), before $(stat -c %s "$work/before.pdf"), numbered $(stat -c %s "$work/numbered.pdf") bytes"
