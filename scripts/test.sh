#!/usr/bin/env bash
# Runs the tests: installs what is missing, builds the trees the tests need,
# runs them and prints one line "N passed, N failed".
#   scripts/test.sh                    everything: native tests (sanitizers), the
#                                      Windows tests under Wine on a private Xvfb,
#                                      the end-to-end suite, the demo's runs with the
#                                      documents' links, each fuzz target for 22 s
#                                      (beside the Windows tests)
#   scripts/test.sh native [REGEX]     native tests (ctest -R REGEX)
#   scripts/test.sh wine [REGEX]       Windows tests under Wine (ctest -R REGEX)
#   scripts/test.sh e2e [-k PATTERN]   end-to-end suite (pytest -k PATTERN)
#   scripts/test.sh docs [-k PATTERN]  the demo's runs and the documents' links
#   scripts/test.sh fuzz [TARGET...]   fuzz targets, 22 s each
# A phase builds only the trees it needs.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/common.sh

usage() {
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

phase_name=${1:-all}
[ $# -gt 0 ] && shift
filter=()
case "$phase_name" in
  all) [ $# -eq 0 ] || usage ;;
  native|wine) [ $# -le 1 ] || usage; [ $# -eq 1 ] && filter=(-R "$1") ;;
  e2e|docs)
    if [ $# -eq 2 ] && [ "$1" = "-k" ]; then filter=(-k "$2")
    elif [ $# -ne 0 ]; then usage; fi ;;
  fuzz) filter=("$@") ;;
  -h|--help|*) usage ;;
esac
runs() { [ "$phase_name" = all ] || [ "$phase_name" = "$1" ]; }

scripts/install-deps.sh || exit 1
mkdir -p build/win64

# The display and the Wine prefix are made while the trees build: the prefix
# needs Wine alone, and its first start mostly waits.
prefix_job=
if runs wine || runs e2e || runs docs; then
  start_display || exit 1
  trap stop_display EXIT
  export WINEPREFIX=$PWD/build/win64/wineprefix
  prepare_wineprefix >build/wineprefix.log 2>&1 &
  prefix_job=$!
fi
case "$phase_name" in
  all) build_all ;;
  native) build_native ;;
  wine) build_win64 ;;
  e2e|docs) build_native && build_win64 && build_win32 ;;
  fuzz) build_fuzz ;;
esac || exit 1
if [ -n "$prefix_job" ]; then
  wait $prefix_job || { cat build/wineprefix.log; exit 1; }
  cat build/wineprefix.log
fi

results=$top/build/results
rm -rf "$results"; mkdir -p "$results"
rm -rf build/native/test-results build/win64/test-results

status=0
# In a full run the fuzz targets start now, at the lowest priority: the cores
# are mostly idle while the Windows tests wait out the update's retries.
fuzz_job=
fuzz_command=(/usr/bin/python3 scripts/fuzz.py --seconds 22 --jobs 2 --junit "$results/fuzz.xml" "${filter[@]}")
if [ "$phase_name" = all ]; then
  nice -n 19 "${fuzz_command[@]}" >build/fuzz.log 2>&1 &
  fuzz_job=$!
fi
if runs native; then
  phase "native tests (AddressSanitizer, UBSan)"
  (cd build/native && ctest --output-on-failure -j2 "${filter[@]}" --output-junit "$results/ctest-native.xml") || status=1
fi
if runs wine; then
  phase "Windows tests under Wine"
  # A cmd.exe waiting on its input keeps the prefix's services up through the
  # phase, their output away from ctest's, and wineboot returns once they run:
  # started by a test instead, they would hold that test's output pipe, and its
  # ctest slot, until the last Wine program ends.
  coproc keeper { exec /usr/lib/wine/wine64 cmd >/dev/null 2>&1; }
  /usr/lib/wine/wine64 wineboot >/dev/null 2>&1 </dev/null
  (cd build/win64 && ctest --output-on-failure -j2 "${filter[@]}" --output-junit "$results/ctest-win64.xml") || status=1
  keeper_input=${keeper[1]}
  exec {keeper_input}>&-
  kill "$keeper_PID" 2>/dev/null
  wait "$keeper_PID" 2>/dev/null
fi
if runs e2e && [ -d tests/e2e ] && ls tests/e2e/test_*.py >/dev/null 2>&1; then
  phase "end-to-end tests"
  cache=build/pytest-cache
  rm -rf "$cache"
  # Three workers on the two cores, as the cases mostly wait on the launcher's
  # retries and time-outs; each in a network of its own with its own Wine prefix and display
  # (tests/e2e/conftest.py), each given the next case when it is free (loadgroup).
  /usr/bin/python3 -m pytest -q -n 3 --dist loadgroup -o cache_dir="$cache" --durations=15 tests/e2e "${filter[@]}" \
    --junitxml="$results/e2e.xml"
  rc=$?
  if [ $rc -eq 1 ]; then
    # Wine on a bare X server now and then stalls a whole scenario; a scenario
    # that fails is run once more, and both results are reported.
    phase "end-to-end tests that failed, once more"
    /usr/bin/python3 -m pytest -q -n 3 --dist loadgroup -o cache_dir="$cache" --last-failed tests/e2e "${filter[@]}" \
      --junitxml="$results/e2e-rerun.xml"
    rc=$?
  fi
  [ $rc -eq 0 ] || [ $rc -eq 5 ] || status=1
fi

if runs docs; then
  phase "the demo, first run and --new-release; the documents' links"
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/docs "${filter[@]}" --junitxml="$results/docs.xml" ||
    status=1
fi

if runs fuzz; then
  phase "fuzz targets, 22 s each, two at a time"
  if [ -n "$fuzz_job" ]; then
    wait $fuzz_job; rc=$?
    cat build/fuzz.log
  else
    "${fuzz_command[@]}"; rc=$?
  fi
  [ $rc -eq 0 ] || status=1
fi

phase "summary"
/usr/bin/python3 scripts/summarize.py "$results" build/native/test-results build/win64/test-results || status=1
exit $status
