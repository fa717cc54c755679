#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the portable core: every file
# of convert/ and capture/ in the native build's compile database, so new files
# are checked as soon as CMake knows them. Configures the native build when it
# has no database yet. Fails with the findings.
# Usage: scripts/tidy.sh [BUILD_DIR]   (default: the native preset's)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/native}
run_clang_tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [[ -z $run_clang_tidy ]]; then
  echo "run-clang-tidy not found: run bash scripts/setup.sh test (as root) first" >&2
  exit 1
fi
[[ -f $build_dir/compile_commands.json ]] || cmake --preset native -B "$build_dir" >/dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$run_clang_tidy" -quiet -p "$build_dir" -j "$(nproc)" "$PWD/(convert|capture)/" >"$log" 2>&1; then
  # Only the findings: not the colours run-clang-tidy always asks for, the command
  # lines, nor the counts of warnings suppressed outside the project.
  sed 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -vE '^(clang-tidy|[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$)' >&2 || true
  echo "clang-tidy found faults in the portable core (checks: .clang-tidy); fix them, or" >&2
  echo "suppress one with a NOLINT(check) comment that says why." >&2
  exit 1
fi
