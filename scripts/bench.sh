#!/usr/bin/env bash
# The benchmark (not part of the test command): builds the plain, the signed and
# the full launcher (build/win64) and an optimised publisher without sanitizers (so that P7
# times the publisher a maker runs), then runs scripts/bench.py under Wine on a
# private Xvfb (or DISPLAY) and prints one table. Options go to bench.py, e.g.
#   scripts/bench.sh --game-gib 2      a smaller up-to-date game for P5
#   scripts/bench.sh --only P8         patch day with a preload, with its rows of the table
# It needs about 9 GiB of disk in build/bench/ for the default 8 GiB game.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/common.sh
scripts/install-deps.sh >/dev/null
mkdir -p build
{
  build_tree build/native -DCMAKE_BUILD_TYPE=Debug &&
    BUILD_TARGET=korvan-publish build_tree build/bench-publisher -DCMAKE_BUILD_TYPE=Release -DKORVAN_SANITIZE=OFF \
      -DKORVAN_TESTS=OFF &&
    make_test_keys &&
    BUILD_TARGET="launcher launcher-signed launcher-full launcher-connections sample_game" build_tree build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DKORVAN_SERVER="$KORVAN_TEST_SERVER" $WIN_TEST_KEYS
} >build/bench-build.log 2>&1 || { tail -40 build/bench-build.log; echo "build failed" >&2; exit 1; }

trap 'set +e; stop_display' EXIT
if [ -z "${DISPLAY:-}" ]; then
  start_display || exit 1
fi
prepare_wineprefix || exit 1
/usr/bin/python3 scripts/bench.py "$@"
