#!/usr/bin/env bash
# Formats the project's own C and C++ sources with clang-format (Debian 12's
# clang-format 14), or with --check lists the files that are not formatted and
# fails. The layout is in .clang-format (the rest of the tree; convert/ narrows
# its lines) and base/.clang-format (the base classes, and the files below
# written in their layout).
# Usage: scripts/format.sh [--check] [FILE...]   (default: every source file)
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi

clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z $clang_format ]]; then
  echo "clang-format not found: run bash scripts/setup.sh test (as root) first" >&2
  exit 1
fi

if [[ $# -gt 0 ]]; then
  files=("$@")
else
  mapfile -t files < <(find . \( -path ./.git -o -path './build*' \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print | sed 's|^\./||' | sort)
fi

# Prints the file's misformatted name in --check mode, or formats it in place.
# The tests of the base classes derive from them and are written in their layout,
# as is the plain C client of the public header; everything else finds its
# .clang-format by directory.
format_one() {
  local style=file
  case $1 in
    base/* | tests/win32/base_*_test.cpp | include/*.c) style=file:base/.clang-format ;;
  esac
  if [[ $check -eq 1 ]]; then
    "$clang_format" --style="$style" "$1" | cmp -s - "$1" || echo "$1"
  else
    # clang-format 14 does not always reach its own layout in one pass (a
    # trailing comment in a braced table moves twice), so it runs until the
    # file stays as it is, as the check expects.
    local pass
    for pass in 1 2 3; do
      "$clang_format" --style="$style" "$1" | cmp -s - "$1" && break
      "$clang_format" --style="$style" -i "$1"
    done
  fi
}
export -f format_one
export check clang_format

misformatted=$(printf '%s\0' "${files[@]}" | xargs -0 -r -n 8 -P "$(nproc)" bash -c 'for f; do format_one "$f"; done' _ | sort)
if [[ -n $misformatted ]]; then
  echo "Not formatted as .clang-format asks ($("$clang_format" --version | sed 's/ version / /')):" >&2
  printf '  %s\n' $misformatted >&2
  echo "Fix with: bash scripts/format.sh" >&2
  exit 1
fi
