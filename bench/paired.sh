# What the hyperfine benchmarks share; sourced, not run.

# hyperfine, installed from Debian when missing.
need_hyperfine() {
    if ! command -v hyperfine >/dev/null; then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get install -y -qq hyperfine >/dev/null
    fi
}

# Paired rounds: each round times both commands a few times, one after the other, so that a
# machine that slows down or speeds up meanwhile weighs on both alike. Prints the medians over the
# rounds and the median of the rounds' ratios. Uses $work (a scratch folder) and $rounds; the line
# names our command $paired_label (default "tekstoria") and pads the name to $paired_width.
#   paired NAME PEER_NAME PREPARE OURS THEIRS
paired() {
    local name="$1" peerName="$2" prepare="$3" ours="$4" theirs="$5" round
    local -a options=(-N)
    [ -z "$prepare" ] || options=(--prepare "$prepare")
    : >"$work/rounds"
    for round in $(seq "$rounds"); do
        hyperfine "${options[@]}" -w 1 -r 3 --export-json "$work/round.json" --style none "$ours" "$theirs" >/dev/null
        python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; print(r[0]["median"], r[1]["median"])' \
            "$work/round.json" >>"$work/rounds"
    done
    python3 - "$work/rounds" "$name" "$peerName" "${paired_label:-tekstoria}" "${paired_width:-28}" <<'PYTHON'
import statistics, sys
rows = [tuple(map(float, line.split())) for line in open(sys.argv[1])]
ours = statistics.median(o for o, _ in rows)
theirs = statistics.median(t for _, t in rows)
ratio = statistics.median(o / t for o, t in rows)
print(f"{sys.argv[2]:<{int(sys.argv[5])}} {sys.argv[4]} {ours * 1000:.1f} ms, {sys.argv[3]} {theirs * 1000:.1f} ms, "
      f"ratio {ratio:.2f} (median of {len(rows)} paired rounds)")
PYTHON
}
