#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the four builds (native with
# sanitizers, x86_64 for Wine, i686 product, clang fuzz targets), runs the native tests, the Windows
# tests under Wine on a private Xvfb display, the end-to-end suite, the demo (its
# first run and --new-release) with the documents' links, and each fuzz target
# for 22 seconds, then prints one line "N passed, N failed".
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/common.sh

scripts/install-deps.sh || exit 1
build_all || exit 1

results=$top/build/results
rm -rf "$results"; mkdir -p "$results"
rm -rf build/native/test-results build/win64/test-results

start_display || exit 1
trap stop_display EXIT
prepare_wineprefix || exit 1

status=0
phase "native tests (AddressSanitizer, UBSan)"
(cd build/native && ctest --output-on-failure -j2 --output-junit "$results/ctest-native.xml") || status=1
phase "Windows tests under Wine"
(cd build/win64 && ctest --output-on-failure -j2 --output-junit "$results/ctest-win64.xml") || status=1
phase "end-to-end tests"
if [ -d tests/e2e ] && ls tests/e2e/test_*.py >/dev/null 2>&1; then
  cache=build/pytest-cache
  rm -rf "$cache"
  /usr/bin/python3 -m pytest -q -o cache_dir="$cache" --durations=15 tests/e2e --junitxml="$results/e2e.xml"
  rc=$?
  if [ $rc -eq 1 ]; then
    # Wine on a bare X server now and then stalls a whole scenario; a scenario
    # that fails is run once more, and both results are reported.
    phase "end-to-end tests that failed, once more"
    /usr/bin/python3 -m pytest -q -o cache_dir="$cache" --last-failed tests/e2e \
      --junitxml="$results/e2e-rerun.xml"
    rc=$?
  fi
  [ $rc -eq 0 ] || [ $rc -eq 5 ] || status=1
fi

# The demo serves on the e2e suite's ports, so it runs after it, never beside it.
phase "the demo, first run and --new-release; the documents' links"
/usr/bin/python3 -m pytest -q -p no:cacheprovider tests/docs --junitxml="$results/docs.xml" || status=1

phase "fuzz targets, 22 s each, two at a time"
/usr/bin/python3 scripts/fuzz.py --seconds 22 --jobs 2 --junit "$results/fuzz.xml" || status=1

phase "summary"
/usr/bin/python3 scripts/summarize.py "$results" build/native/test-results build/win64/test-results || status=1
exit $status
