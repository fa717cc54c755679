#!/bin/sh
# Runs one Windows program under Wine for CTest. Wine may start its system
# processes (services.exe and friends) from this program; they live on with the
# wineserver and inherit its standard output. Through a file instead of CTest's
# pipe, they cannot keep CTest waiting for the pipe to close.
output=$(mktemp)
wine "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
rm -f "$output"
exit $status
