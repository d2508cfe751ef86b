#!/bin/sh
# A fuzzing campaign in one line: builds every libFuzzer target (clang,
# ASan+UBSan, in build-fuzz), runs each for SECONDS over its corpus in
# tests/fuzz/corpus, then merges into that corpus the finds that add coverage,
# so the test command's short replay starts from them next time.
#   scripts/fuzz.sh SECONDS [TARGET...]      (default: every *_fuzz target)
# Crashes and their inputs land in build-fuzz/campaign/TARGET; each target's
# final statistics are printed and kept in build-fuzz/campaign/TARGET.log.
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 SECONDS [TARGET...]" >&2; exit 2; }
SECONDS_EACH=$1
shift
case $SECONDS_EACH in *[!0-9]*|'') echo "fuzz.sh: SECONDS must be a number" >&2; exit 2 ;; esac

scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKESTRUM_FUZZ=ON \
    -DKESTRUM_SANITIZE=address,undefined >/dev/null
if [ $# -eq 0 ]; then
    set -- $(cmake --build build-fuzz --target help | sed -n 's/^\([A-Za-z0-9_]*_fuzz\):.*/\1/p')
fi
cmake --build build-fuzz -j "$(nproc)" --target "$@"

# The two terminal-core targets read one header format and share a corpus.
corpus_of() {
    case $1 in
    vt_sizes_fuzz) echo tests/fuzz/corpus/vt ;;
    *) echo "tests/fuzz/corpus/${1%_fuzz}" ;;
    esac
}

status=0
for target in "$@"; do
    exe=$(find build-fuzz -type f -name "$target" -perm -u+x | head -n 1)
    [ -n "$exe" ] || { echo "fuzz.sh: no executable for $target" >&2; status=1; continue; }
    corpus=$(corpus_of "$target")
    work=build-fuzz/campaign/$target
    rm -rf "$work" && mkdir -p "$work/new" "$corpus"
    echo "== $target: $SECONDS_EACH s over $corpus"
    if ! "$exe" -max_total_time="$SECONDS_EACH" -max_len=8192 -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/new" "$corpus" >"$work.log" 2>&1; then
        echo "fuzz.sh: $target found a fault; see $work.log and $work/" >&2
        status=1
    fi
    grep -E '^(stat::|#[0-9]+ +DONE)' "$work.log" || true
    # Keep of the new finds only those that add coverage to the corpus
    # (libFuzzer's merge into its first folder; the seeds stay as they are).
    before=$(ls "$corpus" | wc -l)
    "$exe" -merge=1 -max_len=8192 -timeout=20 "$corpus" "$work/new" >"$work.merge.log" 2>&1 \
        || { echo "fuzz.sh: merge failed for $target; see $work.merge.log" >&2; status=1; }
    echo "   corpus: $before -> $(ls "$corpus" | wc -l) inputs"
done
exit $status
