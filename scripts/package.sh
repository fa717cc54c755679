#!/usr/bin/env bash
# The release command: builds both Windows builds where needed and writes
# dist/VelKestravindlor-<version>.zip, what a Windows developer downloads: the
# 32-bit and 64-bit modules and framegrab examples (x86/, x64/), the public
# header (include/), the samples to copy (samples/), README.txt, CHANGES.txt,
# install.cmd and uninstall.cmd, the licence and SHA256SUMS. The version is the module's own, from its version resource. One
# commit gives the same bytes wherever it is built.
# Usage: scripts/package.sh
# PACKAGE_WIN32_BUILD_DIR, PACKAGE_WIN64_BUILD_DIR (default build/win32 and
# build/win64, the test command's) and PACKAGE_DIST_DIR (default dist) choose
# the directories.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" package

win32_dir=$(mkdir -p "${PACKAGE_WIN32_BUILD_DIR:-$root/build/win32}" && cd "${PACKAGE_WIN32_BUILD_DIR:-$root/build/win32}" && pwd)
win64_dir=$(mkdir -p "${PACKAGE_WIN64_BUILD_DIR:-$root/build/win64}" && cd "${PACKAGE_WIN64_BUILD_DIR:-$root/build/win64}" && pwd)
dist=${PACKAGE_DIST_DIR:-$root/dist}
jobs=$(nproc)
(( jobs > 6 )) && jobs=6

fail() { echo "package.sh: $*" >&2; exit 1; }

# The numbers of the fixed part and the string table must name one version.
header=$root/module/version.h
version=$(sed -n 's/^#define VK_VERSION_TEXT "\([0-9.]*\)"$/\1/p' "$header")
numbers=$(sed -n 's/^#define VK_VERSION_NUMBERS *\([0-9, ]*\)$/\1/p' "$header" | tr -d ' ' | tr , .)
[[ -n $version && $version == "$numbers" ]] ||
  fail "VK_VERSION_NUMBERS ($numbers) and VK_VERSION_TEXT ($version) in module/version.h differ"

for preset in win32 win64; do
  dir_var=${preset}_dir
  cmake --preset "$preset" -S "$root" -B "${!dir_var}" >/dev/null
  cmake --build "${!dir_var}" -j "$jobs" --target VelKestravindlor framegrab
done
generated=include/generated
for file in frame_capture.h frame_capture_i.c; do
  cmp -s "$win32_dir/$generated/$file" "$win64_dir/$generated/$file" || fail "the two builds generated different $file"
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
files=$stage/files
mkdir -p "$files/x86" "$files/x64" "$files/include" "$files/samples"

# Debug information stays in the build trees. strip stamps the PE header with
# the time unless SOURCE_DATE_EPOCH names one: 0, as the linker leaves it.
for pair in x86:win32:i686 x64:win64:x86_64; do
  IFS=: read -r folder preset cpu <<<"$pair"
  dir_var=${preset}_dir
  for binary in module/VelKestravindlor.ax examples/framegrab.exe; do
    SOURCE_DATE_EPOCH=0 "$cpu-w64-mingw32-strip" --strip-all -o "$files/$folder/${binary##*/}" "${!dir_var}/$binary"
  done
done
cp "$root/include/frame_capture.idl" "$win32_dir/$generated/frame_capture.h" "$win32_dir/$generated/frame_capture_i.c" \
  "$files/include/"

# Text for Windows ends its lines with CR LF.
crlf() { sed 's/$/\r/' "$1" >"$2"; }
sed "s/@VERSION@/$version/" "$root/package/README.txt" | sed 's/$/\r/' >"$files/README.txt"
crlf "$root/package/install.cmd" "$files/install.cmd"
crlf "$root/package/uninstall.cmd" "$files/uninstall.cmd"
crlf "$root/LICENSE" "$files/LICENSE.txt"
crlf "$root/CHANGES.md" "$files/CHANGES.txt"
for sample in save_frames.cpp save_frames.c CMakeLists.txt; do
  crlf "$root/examples/samples/$sample" "$files/samples/$sample"
done

# A path of this machine inside a binary would make the archive differ from one
# built elsewhere, and tell users about our disks.
for binary in "$files"/x86/* "$files"/x64/*; do
  for path in "$root" "$win32_dir" "$win64_dir"; do
    if strings -a "$binary" | grep -F "$path" >/dev/null || strings -a -el "$binary" | grep -F "$path" >/dev/null; then
      fail "${binary#"$files"/} holds the build path $path"
    fi
  done
done

cd "$files"
mapfile -t names < <(find . -type f -printf '%P\n' | LC_ALL=C sort)
sha256sum "${names[@]}" >SHA256SUMS
names+=(SHA256SUMS)
mapfile -t names < <(printf '%s\n' "${names[@]}" | LC_ALL=C sort)

# Same names in the same order, same times and modes, no owner: the same bytes.
chmod 0644 "${names[@]}"
TZ=UTC0 touch -d '1980-01-01 00:00:00' "${names[@]}"
archive=VelKestravindlor-$version.zip
TZ=UTC0 zip -X -D -9 -q "$stage/$archive" "${names[@]}"

mkdir -p "$dist"
mv "$stage/$archive" "$dist/$archive"
echo "Wrote $dist/$archive"
(cd "$dist" && sha256sum "$archive")
