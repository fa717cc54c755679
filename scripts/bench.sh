#!/usr/bin/env bash
# The bench command: builds the native frame bench (our forms beside libyuv and
# memcpy) and the 32-bit Windows one (beside memcpy), runs both, writes the tables
# to bench/RESULTS.md and prints it. Run it on an otherwise idle machine.
# Usage: scripts/bench.sh [ROUNDS]   (default 25)
# BENCH_BUILD_DIR and BENCH_WIN32_BUILD_DIR choose the build directories.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh bench

rounds=${1:-25}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [ROUNDS]" >&2; exit 2; }
native_dir=${BENCH_BUILD_DIR:-build/bench}
win32_dir=${BENCH_WIN32_BUILD_DIR:-build/win32-bench}
jobs=$(nproc)
(( jobs > 6 )) && jobs=6

# What is measured is what gets built: note it before building.
commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- convert filter || commit+=" plus uncommitted changes to convert/ or filter/"

cmake --preset bench -B "$native_dir" >/dev/null
cmake --build "$native_dir" --target frame_bench -j "$jobs"
cmake --preset win32 -B "$win32_dir" -DVK_BENCH=ON >/dev/null
cmake --build "$win32_dir" --target frame_bench -j "$jobs"

native=$(mktemp)
windows=$(mktemp)
trap 'rm -f "$native" "$windows"' EXIT

echo "== native bench ($rounds rounds)" >&2
"$native_dir/bench/frame_bench" --rounds "$rounds" >"$native"

echo "== win32 bench under Wine ($rounds rounds)" >&2
(
  source scripts/wine-env.sh "$win32_dir"
  wine_start_server
  wine "$win32_dir/bench/frame_bench.exe" --rounds "$rounds" --case cold:1920x1080 --case hot:640x480 |
    tr -d '\r' >"$windows"
)

cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
{
  echo "# Frame bench results"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u +%Y-%m-%d) at commit $commit."
  echo "Processor: $cpu; $(nproc) CPUs, $(lscpu | sed -n 's/^L3 cache: *//p' | head -1) last-level cache."
  echo
  echo "## Linux x86-64: $(g++ --version | head -1), Release build"
  echo
  cat "$native"
  echo
  echo "## 32-bit Windows build under $(wine --version): mingw-w64 $(i686-w64-mingw32-g++-posix -dumpversion), as the product is built"
  echo
  echo "libyuv is not built for this target; our forms are compared with the C runtime's memcpy."
  echo
  cat "$windows"
} >bench/RESULTS.md
cat bench/RESULTS.md
