#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs every test: once optimised with warnings as
# errors, once under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzzers briefly when clang is available; checks the style; then builds and
# checks the Debian packages. Every stage runs even when an earlier one
# fails; the end lists the tests that skipped and why, and the stages that
# failed (the exit status is then 1).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh build ui test python fuzz install style

jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen

# ctest's JUnit files keep every test's output, so the reasons of the skips
# can be listed at the end.
run_ctest() {
  local build=$1
  shift
  ctest --test-dir "$build" --output-on-failure -j "$jobs" \
    --output-junit "$PWD/$build/ctest-junit.xml" --test-output-size-passed 1048576 "$@"
}

optimised() {
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBELT_WERROR=ON
  cmake --build build/test -j "$jobs"
  run_ctest build/test
}

# Enforced once scripts/apply-style.sh has brought the tree to the style and
# left .style-enforced behind; until then the findings are only shown.
style() {
  if [ -f .style-enforced ]; then
    scripts/check-style.sh build/test
  elif ! scripts/check-style.sh build/test >build/test/style.log 2>&1; then
    tail -n 5 build/test/style.log
    echo "(style not enforced yet: no .style-enforced; scripts/apply-style.sh brings the tree to it)"
  fi
}

sanitizers() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBELT_WERROR=ON \
    -DORBELT_SANITIZE=ON -DORBELT_BUILD_BENCH=OFF
  cmake --build build/asan -j "$jobs"
  run_ctest build/asan
}

fuzzers() {
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DORBELT_BUILD_FUZZ=ON -DORBELT_BUILD_UI=OFF \
    -DORBELT_BUILD_TESTS=ON -DORBELT_BUILD_BENCH=OFF
  cmake --build build/fuzz -j "$jobs"
  run_ctest build/fuzz -L fuzz
}

# CI's machine may be changed: there the packages are installed, run and removed too.
packages() {
  if [ "${CI:-}" = true ]; then
    scripts/check-packages.sh --install
  else
    scripts/check-packages.sh
  fi
}

junit_files=(optimised=build/test/ctest-junit.xml sanitizers=build/asan/ctest-junit.xml
             fuzz=build/fuzz/ctest-junit.xml)
for entry in "${junit_files[@]}"; do rm -f "${entry#*=}"; done
failed=()
stage() {
  echo "== $1: $2 =="
  # A subshell, so that set -e stops the stage at its first failure, not the
  # run (set -e would be ignored inside a subshell that is part of ||).
  local status=0
  set +e
  (
    set -e
    "$1"
  )
  status=$?
  set -e
  [ $status -eq 0 ] || failed+=("$1")
}
stage optimised "optimised build, warnings as errors"
stage style "clang-format, clang-tidy, licence lines"
stage sanitizers "AddressSanitizer and UndefinedBehaviorSanitizer build"
if [ -f fuzz/CMakeLists.txt ] && command -v clang++ >/dev/null 2>&1; then
  stage fuzzers "clang, libFuzzer"
fi
stage packages "Debian packages"

echo "== skipped tests =="
ran=()
for entry in "${junit_files[@]}"; do
  if [ -f "${entry#*=}" ]; then ran+=("$entry"); fi
done
/usr/bin/python3 scripts/list-skipped.py "${ran[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "== failed stages: ${failed[*]} =="
  exit 1
fi
echo "== all stages passed =="
