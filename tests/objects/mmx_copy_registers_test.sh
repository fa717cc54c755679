#!/usr/bin/env bash
# The MMX copy moves each 64-byte block with eight 8-byte loads into MMX
# registers and eight stores from them, and empties the MMX state: checked in the
# object code, since a compiler may turn __m64 moves into integer moves.
# Usage: mmx_copy_registers_test.sh OBJDUMP OBJECT...  (copy_mmx.cpp's object is checked)
set -euo pipefail
objdump=$1
shift
for object in "$@"; do
  [[ $object == */copy_mmx.cpp.obj || $object == */copy_mmx.cpp.o ]] || continue
  # The body of CopyBlocksMmx: from its label to the next one.
  body=$("$objdump" -d --no-show-raw-insn "$object" |
         awk '/^[0-9a-f]+ <.*CopyBlocksMmx.*>:$/ { inside = 1; next } /^[0-9a-f]+ <.*>:$/ { inside = 0 } inside')
  loads=$(grep -cE 'movq[[:space:]]+[^,]*\([^)]*\),%mm[0-7]$' <<<"$body" || true)
  stores=$(grep -cE 'movq[[:space:]]+%mm[0-7],[^,]*\([^)]*\)$' <<<"$body" || true)
  empties=$(grep -cE '[[:space:]]emms' <<<"$body" || true)
  echo "$object: $loads MMX loads, $stores MMX stores, $empties emms"
  (( loads >= 8 && stores >= 8 && empties >= 1 )) && exit 0
  echo "FAIL: CopyBlocksMmx must load and store each block through eight MMX registers and end with emms"
  exit 1
done
echo "FAIL: no copy_mmx.cpp object among the arguments"
exit 1
