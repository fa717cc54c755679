#!/usr/bin/env bash
# The bench command: builds the native frame bench (our forms beside libyuv and
# memcpy) and the 32-bit and 64-bit Windows ones (beside memcpy), and in both
# Windows builds the filter bench (the whole filter in a graph, beside its
# converter and memcpy) and the camera bench (the test camera's streaming thread
# through the filter, on either kind of input allocator), and in all three the reader bench (what application
# threads cost the streaming thread), runs them, writes the tables to
# bench/RESULTS.md and prints it. Run it on an otherwise idle machine.
# Usage: scripts/bench.sh [ROUNDS]   (default 25)
# BENCH_BUILD_DIR, BENCH_WIN32_BUILD_DIR and BENCH_WIN64_BUILD_DIR choose the
# build directories.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh bench

rounds=${1:-25}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [ROUNDS]" >&2; exit 2; }
native_dir=${BENCH_BUILD_DIR:-build/bench}
win32_dir=${BENCH_WIN32_BUILD_DIR:-build/win32-bench}
win64_dir=${BENCH_WIN64_BUILD_DIR:-build/win64-bench}
jobs=$(nproc)
(( jobs > 6 )) && jobs=6

# What is measured is what gets built: note it before building.
commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- convert capture || commit+=" plus uncommitted changes to convert/ or capture/"
filter_commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- convert capture base filter ||
  filter_commit+=" plus uncommitted changes to convert/, capture/, base/ or filter/"

cmake --preset bench -B "$native_dir" >/dev/null
cmake --build "$native_dir" --target frame_bench reader_bench -j "$jobs"
cmake --preset win32 -B "$win32_dir" -DVK_BENCH=ON >/dev/null
cmake --build "$win32_dir" --target frame_bench reader_bench -j "$jobs"
cmake --preset win64 -B "$win64_dir" -DVK_BENCH=ON >/dev/null
cmake --build "$win64_dir" --target frame_bench reader_bench -j "$jobs"
# The filter bench needs the filter and a filter graph manager: Windows builds only.
cmake --build "$win32_dir" --target filter_bench camera_bench -j "$jobs"
cmake --build "$win64_dir" --target filter_bench camera_bench -j "$jobs"

native=$(mktemp)
windows32=$(mktemp)
windows64=$(mktemp)
filter32=$(mktemp)
filter64=$(mktemp)
readers32=$(mktemp)
readers64=$(mktemp)
readers_native=$(mktemp)
camera32=$(mktemp)
camera64=$(mktemp)
trap 'rm -f "$native" "$windows32" "$windows64" "$filter32" "$filter64" "$readers32" "$readers64" "$readers_native" "$camera32" "$camera64"' EXIT

echo "== native bench ($rounds rounds)" >&2
"$native_dir/bench/frame_bench" --rounds "$rounds" >"$native"

# windows_bench BUILD_DIR win32|win64 OUTPUT PROGRAM [ARGUMENTS...]
windows_bench() {
  echo "== $2 $4 under Wine ($rounds rounds)" >&2
  (
    source scripts/wine-env.sh "$1" "$2"
    wine_start_server
    wine "$1/bench/$4.exe" --rounds "$rounds" "${@:5}" | tr -d '\r' >"$3"
  )
}
windows_bench "$win32_dir" win32 "$windows32" frame_bench --case cold:1920x1080 --case hot:640x480
windows_bench "$win64_dir" win64 "$windows64" frame_bench --case cold:1920x1080 --case hot:640x480
windows_bench "$win32_dir" win32 "$filter32" filter_bench
windows_bench "$win64_dir" win64 "$filter64" filter_bench
# The camera runs on the clock: its figures are per frame, not per round.
camera_bench() {
  echo "== $2 camera_bench under Wine" >&2
  (
    source scripts/wine-env.sh "$1" "$2"
    wine_start_server
    wine "$1/bench/camera_bench.exe" | tr -d '\r' >"$3"
  )
}
camera_bench "$win32_dir" win32 "$camera32"
camera_bench "$win64_dir" win64 "$camera64"
# Threads that wait for every frame: the load they meet is part of the figures.
load32=$(cut -d' ' -f1-3 /proc/loadavg)
windows_bench "$win32_dir" win32 "$readers32" reader_bench
load64=$(cut -d' ' -f1-3 /proc/loadavg)
windows_bench "$win64_dir" win64 "$readers64" reader_bench
load_native=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== native reader bench" >&2
"$native_dir/bench/reader_bench" >"$readers_native"

# One table of both Windows builds: each row's 32-bit cells, then its 64-bit
# cells, for every table of the output (a table's first row names its columns).
# Both builds list the same rows in the same order; a row that does not match
# its partner stops the script rather than pair wrong figures.
side_by_side() {
  awk -F'|' '
    NR == FNR { if ($0 ~ /^\|/) partner[++rows] = $0; next }
    /^\|/ {
      split(partner[++row], p, "|")
      if ($2 != p[2] || $3 != p[3]) { print "bench rows differ: " $0 > "/dev/stderr"; exit 1 }
      header = !intable
      intable = 1
      line = "|" $2 "|" $3 "|"
      for (k = 4; k < NF; ++k) line = line (header ? " 32-bit" : "") $k "|"
      for (k = 4; k < NF; ++k) line = line (header ? " 64-bit" : "") p[k] "|"
      print line
      next
    }
    { intable = 0; print }' "$2" "$1"
}

cpu_field() { lscpu | sed -n "s/^$1: *//p" | head -1; }
libyuv=$(dpkg-query -W -f='${Version}' libyuv-dev 2>/dev/null || echo unknown)
glibc=$(dpkg-query -W -f='${Version}\n' libc6 2>/dev/null | head -1)
{
  echo "# Frame bench results"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u +%Y-%m-%d) at commit $commit."
  echo "Processor: $(cpu_field 'Vendor ID') family $(cpu_field 'CPU family') model $(cpu_field 'Model')" \
       "stepping $(cpu_field 'Stepping'), \"$(cpu_field 'Model name')\"; $(nproc) CPUs," \
       "$(cpu_field 'L2 cache') L2, $(cpu_field 'L3 cache') last-level cache."
  echo "Peers: libyuv $libyuv (Debian's libyuv-dev, every path its CPU detection enables);" \
       "memcpy from glibc $glibc natively and from Wine's msvcrt.dll in the Windows builds," \
       "called at run time with a size the compiler cannot see."
  echo
  echo "## Linux x86-64: $(g++ --version | head -1), Release build"
  echo
  cat "$native"
  echo
  echo "## Windows builds under $(wine --version): mingw-w64 $(i686-w64-mingw32-g++-posix -dumpversion), as the modules are built"
  echo
  echo "The 32-bit module's figures, then the 64-bit module's, each measured in its own process under Wine."
  echo "libyuv is not built for these targets; our forms are compared with the C runtime's memcpy in the same process."
  echo
  side_by_side "$windows32" "$windows64"
  echo
  echo "## The whole filter under $(wine --version), from Receive to a frame an application can read"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u +%Y-%m-%d) at commit $filter_commit: \`filter_bench\`, a source of"
  echo "the bench's own pushing frames through CFrameCaptureFilter to a sink in a running graph of Wine's filter graph"
  echo "manager, in the builds above. The 32-bit module's figures, then the 64-bit module's, each measured in its own process."
  echo
  side_by_side "$filter32" "$filter64"
  echo
  echo "## The test camera under $(wine --version): the streaming thread on our input allocator and on the platform's"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u +%Y-%m-%d) at commit $filter_commit: \`camera_bench\`, the test camera"
  echo "built into the bench, in the builds above; the 32-bit module's table, then the 64-bit module's."
  echo
  grep -v '^Processor' "$camera32"
  echo
  sed -n '/^|/p' "$camera64"
  echo
  echo "## Frame readers: what application threads cost the streaming thread"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u +%Y-%m-%d) at commit $commit: \`reader_bench\`, the capture buffer and"
  echo "the frame signal as the filter uses them, a streaming thread of the bench's own converting each frame and"
  echo "publishing it, and application threads in each loop, on the processor above; each build in its own process."
  echo "Its tables, one build after the other; the load average (1, 5, 15 minutes) is the machine's as each began."
  for build in "32-bit module's build under $(wine --version)|$load32|$readers32" \
               "64-bit module's build under $(wine --version)|$load64|$readers64" \
               "Linux x86-64 build|$load_native|$readers_native"; do
    IFS='|' read -r name load output <<<"$build"
    echo
    echo "### The $name (load average $load)"
    echo
    sed 's/^### /#### /' "$output"
  done
} >bench/RESULTS.md
cat bench/RESULTS.md
