#!/usr/bin/env bash
# The release archive as a Windows developer meets it. Built twice from this
# commit, in two build trees, it has the same bytes. Its samples build from the
# unpacked archive alone (its include/ and samples/), in both bitnesses, with
# the build line each names and with its CMakeLists.txt. Unpacked into a fresh
# Wine prefix of each bitness (into a folder named with spaces, brackets, "&"
# and "%"), install.cmd refuses without an administrator and changes nothing,
# fails with the failed regsvr32 named when a module cannot be registered,
# then registers the modules; each framegrab, run from its unpacked folder,
# captures the expected picture of a colour-bar AVI, and each sample saves five
# consecutive frames of it; uninstall.cmd leaves neither the COM keys nor the
# filter mapper's entry behind, in either registry view.
# Usage: tests/package/package_test.sh   (after the win32 build: it writes its AVI
# with that build's make_test_avi)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

class_key='HKCR\CLSID\{464FCC1F-3337-4111-A57D-4BBEDAF8FF21}'
mapper_key='HKCR\CLSID\{083863F1-70DE-11D0-BD40-00A0C911CE86}\Instance\{464FCC1F-3337-4111-A57D-4BBEDAF8FF21}'
install_dir='C:\R&D 100% (x86)\VelKestravindlor 1.0'
avi='C:\colour_bars.avi'
grabbed_frame=10  # make_test_avi's frame 9: the moving bar starts at x = 72

failures=0
pass() { echo "ok: $1"; }
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
# check WHAT COMMAND...: the command's success is the check.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# The one place that knows framegrab's command line: frame $grabbed_frame of
# the AVI as planar 4:2:0, into Windows path $2, by the framegrab at Windows path $1.
grab() { timeout 120 wine "$1" --frame "$grabbed_frame" --format yuv420 --out "$2" "$avi"; }

# $2 copies of the byte $1.
bytes() { printf "%${2}s" "" | tr ' ' "\\$(printf %03o "$1")"; }

# make_test_avi's frame $1 as the filter captures it in planar 4:2:0 (Y, V, U
# planes of 320 x 240): eight 75% bars 40 pixels wide over the top 180 rows, and
# below them a strip (Y 40) with a white bar (Y 235) 16 pixels wide that starts
# 8 pixels further each frame. Every colour is flat over pixel and row pairs, so
# the chroma planes are exact.
expected_yuv420() {
  local start=$(($1 * 8 % 320)) bar_y=(180 162 131 112 84 65 35 16) bar_u=(128 44 156 72 184 100 212 128)
  local bar_v=(128 142 44 58 198 212 114 128) rows_y="" rows_u="" rows_v="" strip_y grey i
  for i in {0..7}; do
    rows_y+=$(bytes "${bar_y[i]}" 40)
    rows_u+=$(bytes "${bar_u[i]}" 20)
    rows_v+=$(bytes "${bar_v[i]}" 20)
  done
  strip_y=$(bytes 40 "$start")$(bytes 235 16)$(bytes 40 $((320 - start - 16)))
  grey=$(bytes 128 160)
  for ((i = 0; i < 180; ++i)); do printf '%s' "$rows_y"; done
  for ((i = 0; i < 60; ++i)); do printf '%s' "$strip_y"; done
  for ((i = 0; i < 90; ++i)); do printf '%s' "$rows_v"; done
  for ((i = 0; i < 30; ++i)); do printf '%s' "$grey"; done
  for ((i = 0; i < 90; ++i)); do printf '%s' "$rows_u"; done
  for ((i = 0; i < 30; ++i)); do printf '%s' "$grey"; done
}

echo "-- the archive, twice from one commit"
PACKAGE_DIST_DIR=$work/first bash "$root/scripts/package.sh" >"$work/first.log" 2>&1 ||
  { cat "$work/first.log"; fail "package.sh"; exit 1; }
PACKAGE_WIN32_BUILD_DIR=$work/build/win32 PACKAGE_WIN64_BUILD_DIR=$work/build/win64 PACKAGE_DIST_DIR=$work/second \
  bash "$root/scripts/package.sh" >"$work/second.log" 2>&1 ||
  { cat "$work/second.log"; fail "package.sh in other build trees"; exit 1; }
archive=$(ls "$work"/first/VelKestravindlor-*.zip)
check "both builds give the same bytes" cmp "$archive" "$work/second/${archive##*/}"
version=$(sed -n 's/^#define VK_VERSION_TEXT "\([0-9.]*\)"$/\1/p' "$root/module/version.h")
check "named with the module's version $version" test "${archive##*/}" = "VelKestravindlor-$version.zip"

expected_names="CHANGES.txt LICENSE.txt README.txt SHA256SUMS include/frame_capture.h include/frame_capture.idl
include/frame_capture_i.c install.cmd samples/CMakeLists.txt samples/save_frames.c samples/save_frames.cpp
uninstall.cmd x64/VelKestravindlor.ax x64/framegrab.exe x86/VelKestravindlor.ax x86/framegrab.exe"
check "holds exactly its files" test "$(unzip -Z1 "$archive" | tr '\n' ' ')" = "$(echo $expected_names) "
mkdir "$work/unpacked"
unzip -q "$archive" -d "$work/unpacked"
check "SHA256SUMS lists every other file with its sum" \
  bash -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS && test "$(wc -l <SHA256SUMS)" -eq 15' - "$work/unpacked"
check "README.txt names the version" grep -q "VelKestravindlor $version" "$work/unpacked/README.txt"

echo "-- the samples, built from the unpacked archive alone"
# The mingw-w64 build line that the comment at the top of sample $1 gives, for
# the 64-bit compiler; the comment says to name the 32-bit one for 32 bits.
build_line() {
  tr -d '\r' <"$1" | sed -n '/^\(\/\/\| \*\)   x86_64-w64-mingw32-g/{N;s/\n\(\/\/\| \*\)/ /;s/^\(\/\/\| \*\) *//;s/ \+/ /g;p}'
}
# Builds both samples in the copy of include/ and samples/ at $1 with the
# compilers $2 (i686 or x86_64): with each one's build line into samples/, and
# with CMakeLists.txt into samples/build/.
build_samples() {
  local sdk=$1 cpu=$2 sample line
  for sample in save_frames.cpp save_frames.c; do
    line=$(build_line "$sdk/samples/$sample")
    [[ -n $line ]] || { echo "no mingw-w64 build line in $sample"; return 1; }
    (cd "$sdk/samples" && eval "${line//x86_64-w64-mingw32-/$cpu-w64-mingw32-}") || return 1
  done
  cmake -S "$sdk/samples" -B "$sdk/samples/build" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_C_COMPILER="$cpu-w64-mingw32-gcc" -DCMAKE_CXX_COMPILER="$cpu-w64-mingw32-g++" >/dev/null &&
    cmake --build "$sdk/samples/build" >/dev/null
}
# What a program needs of the system: the mingw runtime inside, no DLL of it beside.
imports_system_dlls_only() {
  ! "$2-w64-mingw32-objdump" -p "$1" | grep -i "DLL Name" | grep -iE "libgcc|libstdc|libwinpthread" >/dev/null
}
for cpu in i686 x86_64; do
  sdk=$work/sdk-$cpu
  mkdir -p "$sdk"
  cp -r "$work/unpacked/include" "$work/unpacked/samples" "$sdk/"
  check "the samples build for $cpu with their build lines and with CMakeLists.txt" build_samples "$sdk" "$cpu"
  for program in samples/save_frames.exe samples/save_frames_c.exe samples/build/save_frames.exe \
    samples/build/save_frames_c.exe; do
    check "... $program needs no mingw runtime DLL" imports_system_dlls_only "$sdk/$program" "$cpu"
  done
done

# Debian's wine starts a program named without its path, such as reg or cmd,
# as a 32-bit process; its wine64 loader starts the 64-bit one.
wine64=/usr/lib/wine/wine64
# The registry as reg.exe of one bitness sees it: 32 or 64.
reg_of() {
  local loader=wine
  [[ $1 == 64 ]] && loader=$wine64
  timeout 60 "$loader" reg query "${@:2}" 2>/dev/null | tr -d '\r'
}
registered_in() {  # VIEW FOLDER: the COM keys and the mapper's entry name the module in FOLDER
  reg_of "$1" "$class_key\\InprocServer32" /ve | grep -iF "$install_dir\\$2\\VelKestravindlor.ax" >/dev/null &&
    reg_of "$1" "$class_key\\InprocServer32" /v ThreadingModel | grep Both >/dev/null &&
    reg_of "$1" "$mapper_key" /v FriendlyName | grep -F "Velcora Kestravindlor Filter 1.0" >/dev/null
}
# reg.exe ends with 1 for a key it cannot find; a timeout is not an absence.
key_absent() {  # VIEW KEY
  local status=0
  reg_of "$1" "$2" >/dev/null || status=$?
  [[ $status == 1 ]]
}
absent_in() { key_absent "$1" "$class_key" && key_absent "$1" "$mapper_key"; }  # VIEW

# Runs script $2 of the unpacked archive with cmd of the loader $1 (wine or
# $wine64), from the unpacked folder as a user at a command prompt would, shows
# its output and keeps it in $work/cmd.log.
run_script() {
  local status=0
  (cd "$(winepath -u "$install_dir" 2>/dev/null)" && timeout 120 "$1" cmd /c "$2") </dev/null >"$work/cmd.log" 2>&1 ||
    status=$?
  tr -d '\r' <"$work/cmd.log" | sed 's/^/    /'
  return "$status"
}
log_says() { tr -d '\r' <"$work/cmd.log" | grep -iF "$1" >/dev/null; }
log_lacks() { ! log_says "$1"; }

expected_yuv420 $((grabbed_frame - 1)) >"$work/expected.yuv"

# $2 pixels of 32-bit RGB, each the bytes blue, green, red of $1 (hex) and 0.
pixels_of() { (($2 > 0)) && printf "\\x$1\\x$1\\x$1\\xff%.0s" $(seq "$2"); return 0; }
# The bottom quarter of make_test_avi's frame $1 (from 0) in 32-bit RGB: the
# strip (Y 40: 0x1c) and its white bar (Y 235: 0xff), 60 rows top row first.
expected_strip() {
  local start=$(($1 * 8 % 320)) i
  for ((i = 0; i < 60; ++i)); do
    pixels_of 1c "$start"
    pixels_of ff 16
    pixels_of 1c $((320 - start - 16))
  done
}
# The five BMPs a sample wrote into $1, its output in $1/output.txt: 320 x 240
# top row first (a negative height), the first pixel the 75% white bar (0xbf, opaque),
# the bottom quarter that of the file's frame of each one's sequence number,
# and those numbers consecutive.
saved_frames_are_consecutive() {
  local first sequence k file
  first=$(tr -d '\r' <"$1/output.txt" | sed -n 's/^frame \([0-9]*\): 320 x 240 -> frame-1\.bmp$/\1/p')
  [[ -n $first ]] || return 1
  for k in 1 2 3 4 5; do
    sequence=$((first + k - 1))
    file=$1/frame-$k.bmp
    tr -d '\r' <"$1/output.txt" | grep -qx "frame $sequence: 320 x 240 -> frame-$k.bmp" || return 1
    [[ $(od -A n -t d4 -j 18 -N 8 "$file" | tr -s ' ') == " 320 -240" ]] || return 1
    [[ $(od -A n -t x1 -j 54 -N 4 "$file" | tr -d ' ') == bfbfbfff ]] || return 1
    cmp -s <(tail -c $((60 * 320 * 4)) "$file") <(expected_strip $((sequence - 1))) || return 1
  done
}
cmake --build "$root/build/win32" --target make_test_avi >/dev/null

for bits in 32 64; do
  echo "-- a fresh win$bits prefix"
  (
    source "$root/scripts/wine-env.sh" "$work/win$bits" "win$bits"
    wine_start_server
    target=$(winepath -u "$install_dir" 2>/dev/null)
    mkdir -p "$target"
    unzip -q "$archive" -d "$target"
    timeout 120 wine "$root/build/win32/examples/make_test_avi.exe" "$avi" >/dev/null
    if [[ $bits == 64 ]]; then folders=(x86 x64); views=(32 64); else folders=(x86); views=(32); fi
    failures=0

    # Without net.exe (and with no fltmc in Wine) nothing can show administrator rights.
    code=0
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;net.exe=d" run_script wine install.cmd || code=$?
    check "install.cmd without an administrator fails" test "$code" -ne 0
    check "... and says it needs one" log_says "This needs an administrator"
    for view in "${views[@]}"; do check "... and registers nothing in the $view-bit view" absent_in "$view"; done

    # A module regsvr32 cannot load: the script names it and ends with an error.
    module=$(winepath -u "$install_dir\\x86\\VelKestravindlor.ax" 2>/dev/null)
    cp "$module" "$work/module.ax"
    printf 'not a module' >"$module"
    code=0
    run_script wine install.cmd || code=$?
    check "install.cmd with a module that cannot be registered fails" test "$code" -ne 0
    check "... and names the failed regsvr32" log_says "Failed: "
    check "... and does not say it is done" log_lacks "Done."
    cp "$work/module.ax" "$module"

    # On 64-bit Windows a 32-bit command prompt reaches the 64-bit regsvr32 only
    # through Sysnative: install from a 64-bit one, uninstall from a 32-bit one.
    shell=wine
    [[ $bits == 64 ]] && shell=$wine64
    check "install.cmd from a $bits-bit command prompt" run_script "$shell" install.cmd
    for i in "${!folders[@]}"; do
      check "install.cmd says it registered ${folders[i]}" log_says "Registered \"$install_dir\\${folders[i]}\\VelKestravindlor.ax"
      check "the ${views[i]}-bit view names ${folders[i]}\\VelKestravindlor.ax, and so does the filter mapper" \
        registered_in "${views[i]}" "${folders[i]}"
    done
    [[ $bits == 32 ]] && check "install.cmd skips x64 on 32-bit Windows" log_says "Skipped x64"

    for folder in "${folders[@]}"; do
      grab "$install_dir\\$folder\\framegrab.exe" "C:\\frame_$folder.yuv" >"$work/grab.log" 2>&1 || cat "$work/grab.log"
      check "$folder\\framegrab.exe captures the expected picture" \
        cmp "$(winepath -u "C:\\frame_$folder.yuv" 2>/dev/null)" "$work/expected.yuv"
    done

    for i in "${!folders[@]}"; do
      cpu=i686
      [[ ${folders[i]} == x64 ]] && cpu=x86_64
      for program in save_frames.exe save_frames_c.exe build/save_frames.exe build/save_frames_c.exe; do
        out=$work/frames-$bits-${folders[i]}-${program//\//-}
        mkdir -p "$out"
        (cd "$out" && timeout 120 wine "$work/sdk-$cpu/samples/$program" "$avi" >output.txt 2>&1) || cat "$out/output.txt"
        check "the ${views[i]}-bit $program saves five consecutive frames" saved_frames_are_consecutive "$out"
      done
    done

    check "uninstall.cmd from a 32-bit command prompt" run_script wine uninstall.cmd
    for i in "${!folders[@]}"; do
      check "uninstall.cmd says it removed ${folders[i]}" log_says "Removed \"$install_dir\\${folders[i]}\\VelKestravindlor.ax"
      check "the ${views[i]}-bit view holds no COM keys and no mapper entry" absent_in "${views[i]}"
    done
    exit "$failures"
  ) || failures=$((failures + $?))
done

echo
if ((failures)); then echo "Release archive: $failures checks failed"; exit 1; fi
echo "Release archive: every check passed"
