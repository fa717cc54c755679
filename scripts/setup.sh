#!/usr/bin/env bash
# Installs what the builds, the tests and the demo need on a Debian 12 machine.
# As root it installs what is missing; otherwise it prints the apt-get line and fails.
# Usage: scripts/setup.sh [test|demo|bench|package]
set -euo pipefail

purpose=${1:-test}

packages=(
  cmake ninja-build make g++ pkg-config ca-certificates
  g++-mingw-w64-i686-posix mingw-w64-i686-dev mingw-w64-tools binutils-mingw-w64-i686
  wine wine32:i386
  gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386
  gstreamer1.0-libav:i386
  googletest
)
# gstreamer1.0-libav holds the decoders (H.264, MJPEG, MPEG-4 and more) that
# Wine's own decoder filter hands compressed video to.
# The 64-bit module: its compiler, 64-bit Wine and the 64-bit GStreamer plugins
# behind 64-bit Wine's splitters and decoder (named with the machine's
# architecture, as the i386 ones are installed beside them).
arch=$(dpkg --print-architecture)
win64_packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  wine64 "gstreamer1.0-plugins-base:$arch" "gstreamer1.0-plugins-good:$arch"
  "gstreamer1.0-libav:$arch"
)
case "$purpose" in
  test) packages+=("${win64_packages[@]}" clang libclang-rt-14-dev clang-format clang-tidy zip unzip ffmpeg) ;;
  bench) packages+=("${win64_packages[@]}" libbenchmark-dev libyuv-dev) ;;
  demo) ;;
  package) packages+=("${win64_packages[@]}" zip) ;;
  *) echo "usage: $0 [test|demo|bench|package]" >&2; exit 2 ;;
esac

needs_i386=0
for p in "${packages[@]}"; do [[ $p == *:i386 ]] && needs_i386=1; done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Run as root:" >&2
  if [[ $needs_i386 -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  else
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  fi
  exit 1
fi

if [[ $needs_i386 -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
