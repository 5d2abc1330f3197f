#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test: the normal build
# with the whole-shop walks, the kill drills and the browser tests; the
# other C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer (clang,
# unoptimised); and a bounded fuzz run (the command-line protocol, the LAN
# sync server, the portal stand-in's sync routes, side by side). The
# benchmarks are only compiled, in the sanitizer build. The sanitizer build
# compiles while the normal build's tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# The interface's own tests run beside the normal build (which runs `npm run
# build`, type check and bundle, itself); their output is shown once both end.
ui_log=ui-test.log
(cd ui && npm test --silent) > "$ui_log" 2>&1 < /dev/null &
ui_tests=$!
# Line tables only: backtraces and sanitizer reports keep file:line.
build_status=0
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDGORA_DEBUG_INFO=lines \
  -DLEDGORA_TESTS=ON -DLEDGORA_BENCH=OFF -DLEDGORA_E2E=ON -DLEDGORA_TEST_SHARDS=16 || build_status=$?
ui_status=0
wait "$ui_tests" || ui_status=$?
cat "$ui_log"
if ((ui_status != 0)); then
  echo "[test.sh] the interface's tests failed (status ${ui_status})"
  exit "$ui_status"
fi
if ((build_status != 0)); then exit "$build_status"; fi
echo "[test.sh] normal build done at ${SECONDS} s"

# The sanitizer build embeds the interface the normal build has just built.
# Unoptimised: on two cores the library compiles in 60% of the time it takes
# at -O1, more than the tests lose by running slower (a quarter), and the
# reports keep their lines. It compiles while the normal tests run, at idle
# priority (SCHED_IDLE): it takes only the processor time the tests leave,
# most of all while the browser tests wait on their pages, and its output is
# shown once it is done.
asan_log=build-asan.build.log
setsid chrt --idle 0 bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DLEDGORA_DEBUG_INFO=lines -DLEDGORA_UI_BUILD=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLEDGORA_SANITIZE=ON -DLEDGORA_FUZZ=ON -DLEDGORA_BENCH=ON -DLEDGORA_E2E=OFF -DLEDGORA_TEST_SHARDS=16 \
  > "$asan_log" 2>&1 < /dev/null &
asan_build=$!
# A failed normal test ends the script: the build beside it goes too.
trap 'kill -- -"$asan_build" 2> /dev/null || true' EXIT

# Each C++ test runs once, in the build where it catches most. The normal
# build runs the walks of whole shops across several PCs and the kill drills
# (runs of many processes for seconds each, which drive the code the other
# tests reach call by call, and would take the sanitizer run twice as long),
# the PDFs of the real browser (their time is Chromium's, which no sanitizer
# sees; the invoice documents check their page text in both builds), the
# browser walks, ui_manifest and the package. Every other test runs under the
# sanitizers below.
whole_pcs='ShopFigures.*:OneShop.*:PcIdentity.*:TwoCounters.*:SyncEndToEnd.*:ManyPcs.*:LongBills.*:Clocks/*:OlderRelease.*:Seeds/ShopOracle.*:ShopOracleFaults.*'
kill_drills='SyncInterrupted.*:RestoreCrashSafety.*:InvoiceCrashSafety.*:LeftoverCopies.*:BackupMemory.*'
real_browser='InvoicePdf.RealChromium*'
documents='Documents/*'
(cd build && GTEST_FILTER="$whole_pcs:$kill_drills:$real_browser:$documents" \
  ctest --output-on-failure --no-tests=error -j "$jobs")
echo "[test.sh] normal tests done at ${SECONDS} s"

asan_status=0
wait "$asan_build" || asan_status=$?
trap - EXIT
cat "$asan_log"
if ((asan_status != 0)); then
  echo "[test.sh] the sanitizer build failed (status ${asan_status})"
  exit "$asan_status"
fi
echo "[test.sh] sanitizer build done at ${SECONDS} s"

# A 64 MB quarantine (the default is 256 MB) still holds the memory a test
# freed recently, and halves the sanitizer run: with the default, most of it
# is the kernel faulting in fresh pages for every allocation.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Every C++ test the normal build left out, and the invoice documents' page
# text (ui_manifest ran there: both builds print the same manifest).
(cd build-asan && GTEST_FILTER="-$whole_pcs:$kill_drills:$real_browser" \
  ctest --output-on-failure --no-tests=error -j "$jobs" -E '^ui_manifest$')

echo "[test.sh] sanitizer tests done at ${SECONDS} s"
bash fuzz/run.sh build-asan "${LEDGORA_FUZZ_SECONDS:-60}"
echo "all tests passed (${SECONDS} s)"
