#!/usr/bin/env bash
# Builds everything and runs every test: once optimised with warnings as
# errors, once under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzzers briefly when clang is available; checks the style; then builds and
# checks the Debian packages. Ends, also when a stage fails, with the list of
# the tests that skipped and why.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh build ui test python fuzz install style

jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen

# ctest's JUnit files keep every test's output, so the reasons of the skips
# can be listed at the end.
stages=()
list_skipped() {
  echo "== skipped tests =="
  /usr/bin/python3 scripts/list-skipped.py "${stages[@]}"
}
trap list_skipped EXIT
run_ctest() {
  local stage=$1 build=$2
  shift 2
  rm -f "$PWD/$build/ctest-junit.xml"
  stages+=("$stage=$PWD/$build/ctest-junit.xml")
  ctest --test-dir "$build" --output-on-failure -j "$jobs" \
    --output-junit "$PWD/$build/ctest-junit.xml" --test-output-size-passed 1048576 "$@"
}

echo "== optimised build =="
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBELT_WERROR=ON
cmake --build build/test -j "$jobs"
run_ctest optimised build/test

echo "== style (clang-format, clang-tidy, licence lines) =="
# Enforced once scripts/apply-style.sh has brought the tree to the style and
# left .style-enforced behind; until then the findings are only shown.
if [ -f .style-enforced ]; then
  scripts/check-style.sh build/test
elif ! scripts/check-style.sh build/test >build/test/style.log 2>&1; then
  tail -n 5 build/test/style.log
  echo "(style not enforced yet: no .style-enforced; scripts/apply-style.sh brings the tree to it)"
fi

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build =="
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBELT_WERROR=ON \
  -DORBELT_SANITIZE=ON -DORBELT_BUILD_BENCH=OFF
cmake --build build/asan -j "$jobs"
run_ctest sanitizers build/asan

if [ -f fuzz/CMakeLists.txt ] && command -v clang++ >/dev/null 2>&1; then
  echo "== fuzzers (clang, libFuzzer) =="
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DORBELT_BUILD_FUZZ=ON -DORBELT_BUILD_UI=OFF \
    -DORBELT_BUILD_TESTS=ON -DORBELT_BUILD_BENCH=OFF
  cmake --build build/fuzz -j "$jobs"
  run_ctest fuzz build/fuzz -L fuzz
fi

echo "== Debian packages =="
# CI's machine may be changed: there the packages are installed, run and removed too.
if [ "${CI:-}" = true ]; then
  scripts/check-packages.sh --install
else
  scripts/check-packages.sh
fi

