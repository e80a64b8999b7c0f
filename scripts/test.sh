#!/usr/bin/env bash
# Builds and runs every test: the normal build, a ThreadSanitizer build of the
# Qt-free core, an AddressSanitizer+UndefinedBehaviorSanitizer build of
# everything, and a short run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
status=0

run_suite() {
  local dir=$1
  echo "=== tests: $dir"
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300; then
    status=1
  fi
}

cmake --build build -j "$jobs"
run_suite build

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=thread -DQUORIX_WITH_QT=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
run_suite build-tsan
unset TSAN_OPTIONS

export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=address >/dev/null
cmake --build build-asan -j "$jobs"
run_suite build-asan

if [ -d tests/fuzz ]; then
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_FUZZ=ON -DQUORIX_WITH_QT=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs"
  run_suite build-fuzz
fi

if [ $status -eq 0 ]; then echo "All test suites passed."; else echo "Some tests FAILED."; fi
exit $status
