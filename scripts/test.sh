#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test: the normal build,
# the same tests under AddressSanitizer + UndefinedBehaviorSanitizer (clang),
# and a bounded fuzz run of the command-line protocol. The browser tests
# (ui/e2e) run with the normal build's tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# The normal build runs `npm run build` (type check and bundle) itself.
(cd ui && npm test --silent)
# Line tables only: backtraces and sanitizer reports keep file:line.
bash scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDGORA_DEBUG_INFO=lines \
  -DLEDGORA_TESTS=ON -DLEDGORA_BENCH=ON -DLEDGORA_E2E=ON
# What the tests run comes first; the benchmarks are built beside the tests.
cmake --build build --target ledgora ledgora-cli ledgora-portal ledgora_tests ledgora_icons

# The benchmarks and the sanitizer build (which embeds the interface the
# normal build has just built) compile at the lowest priority while the normal
# build's tests run: those spend much of their time waiting (browsers,
# servers, child processes), and the compiler takes only the time they leave.
bash scripts/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DLEDGORA_DEBUG_INFO=lines -DLEDGORA_UI_BUILD=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLEDGORA_SANITIZE=ON -DLEDGORA_FUZZ=ON -DLEDGORA_BENCH=OFF -DLEDGORA_E2E=OFF
setsid nice -n 19 bash -c 'cmake --build build && cmake --build build-asan' > build-asan.build.log 2>&1 &
asan_build=$!
stop_asan_build() { kill -- -"$asan_build" 2>/dev/null || true; }
trap stop_asan_build EXIT
(cd build && ctest --output-on-failure --no-tests=error -j "$jobs")
if ! wait "$asan_build"; then
  cat build-asan.build.log
  exit 1
fi
trap - EXIT
tail -n 1 build-asan.build.log

# A 64 MB quarantine (the default is 256 MB) still holds the memory a test
# freed recently, and halves the sanitizer run: with the default, most of it
# is the kernel faulting in fresh pages for every allocation.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure --no-tests=error -j "$jobs")

bash fuzz/run.sh build-asan "${LEDGORA_FUZZ_SECONDS:-60}"
echo "all tests passed"
