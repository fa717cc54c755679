#!/usr/bin/env bash
# The test command: installs what is missing (as root), checks the formatting,
# runs clang-tidy over the portable core, builds both targets with warnings as
# errors and runs every test: natively, under AddressSanitizer +
# UndefinedBehaviorSanitizer, the thread tests under ThreadSanitizer, a fuzzing
# smoke run, the 32-bit Windows build under Wine and the 64-bit one under 64-bit
# Wine, beside the 32-bit module, and last the release archive in fresh Wine
# prefixes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

jobs=$(nproc)
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

run_ctest() {
  local log
  log=$(mktemp)
  set +e
  ctest "$@" --output-on-failure 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  set -e
  grep -E 'tests passed, [0-9]+ tests failed out of' "$log" >>"$summary" || true
  rm -f "$log"
  return "$status"
}

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs" ${2:+--target $2}
}

# The quick checks first: a fault they find fails the command at once.
echo "== formatting"
bash scripts/format.sh --check
echo "== clang-tidy over the portable core"
cmake --preset native >/dev/null
bash scripts/tidy.sh

failed=0
echo "== native"
build native
run_ctest --preset native -j "$jobs" || failed=1

echo "== native, AddressSanitizer + UndefinedBehaviorSanitizer"
build native-asan
run_ctest --preset native-asan -j "$jobs" || failed=1

echo "== native, ThreadSanitizer"
# Every thread test, by its name: a new one is built and run here without a word.
thread_tests=$(cd tests/portable && ls *_threads_test.cpp | sed 's/\.cpp$//' | tr '\n' ' ')
build native-tsan "$thread_tests"
run_ctest --preset native-tsan -R threads || failed=1

echo "== fuzzing smoke run"
bash scripts/fuzz.sh 30 || failed=1

for bits in 32 64; do
  echo "== win$bits under Wine"
  build "win$bits"
  (
    source scripts/wine-env.sh "build/win$bits" "win$bits"
    wine_start_server
    run_ctest --preset "win$bits" -j "$(( jobs < 8 ? jobs : 8 ))"
  ) || failed=1
done

echo "== release archive: built twice, installed, used and removed under Wine"
bash tests/package/package_test.sh || failed=1

passed=$(awk '{ total += $NF; failures += $(NF-5) } END { print total - failures }' "$summary")
failures=$(awk '{ failures += $(NF-5) } END { print failures + 0 }' "$summary")
echo
echo "Tests: $passed passed, $failures failed"
exit "$failed"
