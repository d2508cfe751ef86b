#!/bin/sh
# A fuzzing campaign in one line: builds every libFuzzer target (clang,
# ASan+UBSan, in build-fuzz), runs each for SECONDS over its corpus in
# tests/fuzz/corpus, then rebuilds each corpus it touched, minimised, from the
# old inputs and the finds, so the test command's short replay starts from
# them next time.
#   scripts/fuzz.sh SECONDS [TARGET...]      (default: every *_fuzz target)
#   FUZZ_RUNS=10000000 scripts/fuzz.sh 3600  (stop a target at 10 M inputs)
# Crashes and their inputs land in build-fuzz/campaign/TARGET; each target's
# final statistics are printed and kept in build-fuzz/campaign/TARGET.log.
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 SECONDS [TARGET...]" >&2; exit 2; }
SECONDS_EACH=$1
shift
RUNS=${FUZZ_RUNS:--1}
case $SECONDS_EACH in *[!0-9]*|'') echo "fuzz.sh: SECONDS must be a number" >&2; exit 2 ;; esac
case $RUNS in -1) ;; *[!0-9]*|'') echo "fuzz.sh: FUZZ_RUNS must be a number" >&2; exit 2 ;; esac

scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKESTRUM_FUZZ=ON \
    -DKESTRUM_SANITIZE=address,undefined >/dev/null
ALL=$(cmake --build build-fuzz --target help | sed -n 's/^\([A-Za-z0-9_]*_fuzz\):.*/\1/p')
[ $# -gt 0 ] || set -- $ALL
# All of them: a corpus is minimised by every target that reads it.
cmake --build build-fuzz -j "$(nproc)" --target $ALL

# The two terminal-core targets read one header format and share a corpus.
corpus_of() {
    case $1 in
    vt_sizes_fuzz) echo tests/fuzz/corpus/vt ;;
    *) echo "tests/fuzz/corpus/${1%_fuzz}" ;;
    esac
}

exe_of() { find build-fuzz -type f -name "$1" -perm -u+x | head -n 1; }

# The longest input a target is given. A Telnet input is cut into chunks of
# 1 to 64 bytes, so length adds few states of the Telnet layer, while long
# inputs can hold compressed (MCCP) streams that inflate to many times their
# size for the terminal behind it: at 8 KB a campaign slowed to a fifth.
max_len_of() {
    case $1 in
    telnet_fuzz) echo 2048 ;;
    *) echo 8192 ;;
    esac
}

# Rebuilds a corpus minimised: the named seeds stay as they are, then each
# target reading the corpus adds, from the old inputs and its finds, those
# that reach features not yet in the new folder (libFuzzer's merge).
minimise() {
    corpus=$1
    shift
    fresh=build-fuzz/campaign/$(basename "$corpus").min
    rm -rf "$fresh" && mkdir -p "$fresh"
    find "$corpus" -regextype posix-extended -type f ! -regex '.*/[0-9a-f]{40}' -exec cp {} "$fresh/" \;
    for target in "$@"; do
        finds=build-fuzz/campaign/$target/new
        [ -d "$finds" ] || finds=
        "$(exe_of "$target")" -merge=1 -max_len="$(max_len_of "$target")" -timeout=20 "$fresh" "$corpus" $finds \
            >"build-fuzz/campaign/$target.merge.log" 2>&1 \
            || { echo "fuzz.sh: merge failed for $target; see build-fuzz/campaign/$target.merge.log" >&2; return 1; }
    done
    echo "== $corpus: $(ls "$corpus" | wc -l) -> $(ls "$fresh" | wc -l) inputs"
    rm -rf "$corpus" && mv "$fresh" "$corpus"
}

status=0
for target in "$@"; do
    exe=$(exe_of "$target")
    [ -n "$exe" ] || { echo "fuzz.sh: no executable for $target" >&2; status=1; continue; }
    corpus=$(corpus_of "$target")
    work=build-fuzz/campaign/$target
    rm -rf "$work" && mkdir -p "$work/new" "$corpus"
    echo "== $target: $SECONDS_EACH s over $corpus"
    if ! "$exe" -max_total_time="$SECONDS_EACH" -runs="$RUNS" -max_len="$(max_len_of "$target")" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/new" "$corpus" >"$work.log" 2>&1; then
        echo "fuzz.sh: $target found a fault; see $work.log and $work/" >&2
        status=1
    fi
    grep -E '^(stat::|#[0-9]+ +DONE)' "$work.log" || true
done

# Every corpus a campaign touched, once, merged by all the targets reading it.
for corpus in $(for t in "$@"; do corpus_of "$t"; done | sort -u); do
    readers=$(for t in $ALL; do if [ "$(corpus_of "$t")" = "$corpus" ]; then echo "$t"; fi; done)
    minimise "$corpus" $readers || status=1
done
exit $status
