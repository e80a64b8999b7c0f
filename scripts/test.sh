#!/usr/bin/env bash
# Builds and runs every test: the normal build, the style of the files the
# change touches and the folders' include arrows, a ThreadSanitizer build of
# the Qt-free core, an AddressSanitizer+UndefinedBehaviorSanitizer build of
# everything, and a short run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests

jobs=$(nproc)
status=0
passed=0
failed=0
summary=$(mktemp)
failures=$(mktemp)
trap 'rm -f "$summary" "$failures"' EXIT

run_suite() {
  local dir=$1
  echo "=== tests: $dir"
  # pipefail: the pipeline fails when ctest does
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 | tee "$summary" || status=1
  # "100% tests passed, 0 tests failed out of 119"
  local line total bad
  line=$(grep -E 'tests failed out of [0-9]+' "$summary" | tail -n 1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  if [ -z "$line" ]; then status=1; echo "$dir: no result" >>"$failures"; return; fi
  # Each failed test again at the very end, where a shortened log still shows it
  sed -n '/The following tests FAILED:/,/^[^[:space:]]/p' "$summary" | grep -E '^[[:space:]]+[0-9]+ - ' |
    sed "s|^[[:space:]]*|$dir: |" >>"$failures" || true
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

cmake --build build -j "$jobs"
run_suite build

# The files this change touches keep the code's style and pass its checks,
# and no folder includes one of a layer above it.
echo "=== style"
bash scripts/style.sh || { status=1; echo "style: scripts/style.sh" >>"$failures"; }
python3 scripts/shape.py --check >/dev/null ||
  { python3 scripts/shape.py includes; status=1; echo "style: scripts/shape.py --check" >>"$failures"; }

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
cat "$failures"
echo "$passed passed, $failed failed"
exit $status
