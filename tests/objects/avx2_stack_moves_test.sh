#!/usr/bin/env bash
# Fails when an AVX2 object moves a 32-byte register to or from the stack with an
# aligned move: Windows aligns its stacks to 16 bytes only, so such a move may
# fault in the user's process.
# Usage: avx2_stack_moves_test.sh OBJDUMP OBJECT...  (the *_avx2.cpp objects are checked)
set -euo pipefail
objdump=$1
shift
checked=0
failed=0
for object in "$@"; do
  [[ $object == *_avx2.cpp.obj || $object == *_avx2.cpp.o ]] || continue
  checked=$((checked + 1))
  listing=$("$objdump" -d --no-show-raw-insn "$object")
  aligned=$(grep -E 'vmov(dqa|dqa32|dqa64|aps|apd)[[:space:]]' <<<"$listing" |
            grep -E '%ymm' | grep -E '\((%rsp|%rbp|%esp|%ebp)[,)]' || true)
  if [[ -n $aligned ]]; then
    echo "FAIL $object: aligned 32-byte stack moves:"
    echo "$aligned"
    failed=1
  else
    echo "ok   $object"
  fi
done
if (( checked == 0 )); then
  echo "FAIL: no *_avx2.cpp object among the arguments"
  exit 1
fi
exit $failed
