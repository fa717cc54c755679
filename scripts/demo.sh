#!/usr/bin/env bash
# The main job: builds VelKestravindlor.ax and the framegrab example for 32-bit
# Windows, registers the module in the build's private Wine prefix, captures a
# frame of a freshly written colour-bar AVI through the filter in a real
# DirectShow graph and writes it as a PNG.
# Usage: scripts/demo.sh            (VK_BUILD_DIR overrides build/win32)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VK_BUILD_DIR:-$root/build/win32}

bash "$root/scripts/setup.sh" demo

jobs=$(nproc)
(( jobs > 6 )) && jobs=6
cmake --preset win32 -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$jobs" --target VelKestravindlor framegrab make_test_avi

source "$root/scripts/wine-env.sh" "$build"
wine_start_server

demo=$build/demo
mkdir -p "$demo"
win() { winepath -w "$1" 2>/dev/null; }

wine "$build/examples/make_test_avi.exe" "$(win "$demo/colour_bars.avi")"
wine regsvr32 /s "$(win "$build/module/VelKestravindlor.ax")"
echo "Registered $(win "$build/module/VelKestravindlor.ax")"
wine "$build/examples/framegrab.exe" --frame 10 --out "$(win "$demo/frame.png")" "$(win "$demo/colour_bars.avi")"

echo
echo "The captured frame (colour bars, the moving bar at x = 72): $demo/frame.png"
