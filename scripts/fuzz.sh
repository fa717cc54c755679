#!/usr/bin/env bash
# Builds the libFuzzer target over the conversion dispatch and runs it for a
# bounded time, starting from the seeds in fuzz/corpus/. Exits non-zero when it
# finds a crash, a sanitizer report or a hang; the input is left in the build tree.
# Usage: scripts/fuzz.sh [SECONDS]   (default 30)
# FUZZ_BUILD_DIR chooses the build directory (default: the fuzz preset's).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }
build_dir=${FUZZ_BUILD_DIR:-build/fuzz}
jobs=$(nproc)
(( jobs > 6 )) && jobs=6

cmake --preset fuzz -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target convert_frame_fuzzer -j "$jobs"

# New inputs go to a corpus in the build tree, so the kept seeds stay small.
work_corpus="$build_dir/fuzz-corpus"
findings="$build_dir/fuzz-findings"
mkdir -p "$work_corpus" "$findings"

echo "Fuzzing ConvertFrame for $seconds s; findings go to $findings/"
"$build_dir/fuzz/convert_frame_fuzzer" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix="$findings/" -print_final_stats=1 \
  "$work_corpus" fuzz/corpus
