#!/bin/sh
# Runs a Windows test program under Wine for ctest: run_under_wine.sh PROGRAM ARGS...
# Its output goes through a file. Wine's own processes that a program starts
# (the desktop's explorer.exe, services.exe) inherit its output, and on ctest's
# pipe they would hold the test open until the last of them ends.
out=$(mktemp) || exit 1
/usr/lib/wine/wine64 "$@" >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit $status
