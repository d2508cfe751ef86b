#!/bin/sh
# The test command: installs what is missing, builds every target, runs every
# test, then runs the engine tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer (with the screen lock's holder checked) and under
# ThreadSanitizer, and smoke-runs the fuzz targets.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/deps.sh
JOBS=$(nproc)
# Two checkouts tested at once on one machine need test-server port ranges
# at least 100 apart: KESTRUM_TEST_PORT_BASE picks this one's (default 2200).
PORTS=${KESTRUM_TEST_PORT_BASE:+-DKESTRUM_TEST_PORT_BASE=$KESTRUM_TEST_PORT_BASE}
START=$(date +%s)
stage() { echo "== $1 ($(( $(date +%s) - START )) s)"; }

stage "build"
cmake -S . -B build -G Ninja -DKESTRUM_WERROR=ON $PORTS >/dev/null
cmake --build build -j "$JOBS"
stage "tests"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DKESTRUM_WERROR=ON -DKESTRUM_SANITIZE=address,undefined -DKESTRUM_CHECK_LOCKS=ON $PORTS >/dev/null
cmake --build build-asan -j "$JOBS"
LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS" -L engine --timeout 600

stage "ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DKESTRUM_WERROR=ON -DKESTRUM_SANITIZE=thread $PORTS >/dev/null
cmake --build build-tsan -j "$JOBS" --target threads_tests
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L threads --timeout 600
# The fuzz targets replay their seed corpora for a short bounded run (clang,
# ASan+UBSan); long fuzzing sessions are run by hand (see README).
stage "fuzz replays"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKESTRUM_FUZZ=ON -DKESTRUM_SANITIZE=address,undefined >/dev/null
cmake --build build-fuzz -j "$JOBS" --target vt_fuzz vt_sizes_fuzz config_fuzz telnet_fuzz template_fuzz listing_fuzz
ctest --test-dir build-fuzz --output-on-failure -j "$JOBS" -L fuzz --timeout 600

echo "All test runs passed in $(( $(date +%s) - START )) s."
