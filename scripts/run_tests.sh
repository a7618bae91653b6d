#!/usr/bin/env bash
# Every test: the unit tests, the end-to-end Octave tests and the Python
# package's tests (ctest's "python") on an optimised build, then the unit
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# short fuzzing run of each plug-in's gateway under both sanitizers (any
# report fails the run).
# Usage: scripts/run_tests.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh" clang libclang-rt-14-dev

echo "== optimised build: unit tests, Octave end-to-end tests, the Python package's tests"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" -j"$jobs" --output-on-failure

echo "== sanitizer build: unit tests under ASan and UBSan"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPLUGINS_SANITIZE=ON >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$root/build-sanitize" -j"$jobs" --output-on-failure

echo "== fuzzing: random argument lists through each gateway (clang, ASan, UBSan)"
CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPLUGINS_SANITIZE=ON -DPLUGINS_FUZZ=ON -DPLUGINS_TESTS=OFF >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs"
for fuzzer in "$root"/build-fuzz/tests/fuzz/fuzz_*; do
  log="$root/build-fuzz/$(basename "$fuzzer").log"
  if ! "$fuzzer" -seed=1 -max_total_time="${FUZZ_SECONDS:-30}" -rss_limit_mb=4096 >"$log" 2>&1; then
    cat "$log"
    echo "$(basename "$fuzzer") found a fault" >&2
    exit 1
  fi
  echo "$(basename "$fuzzer"): $(grep -o 'Done [0-9]* runs.*' "$log")"
done
