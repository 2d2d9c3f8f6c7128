#!/usr/bin/env bash
# Installs what is missing, builds Keyloom and runs every test: the normal build,
# the Release build as packagers make it (-O3, warnings not errors),
# the AddressSanitizer + UndefinedBehaviorSanitizer build, and the Windows cross
# build of the std-only layers with their tests under Wine, the libFuzzer targets
# for a bounded time, and the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --windows --fuzz dpkg-dev file xvfb xauth xdotool
for preset in default release asan windows; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    if [ "$preset" = windows ]; then
        # Wine's first start makes its prefix; done here so a broken Wine shows
        # as that, not as a failing test.
        echo "== Wine prefix"
        bash cmake/wine-run.sh build/windows/wineprefix
    fi
    echo "== $preset tests"
    ctest --preset "$preset" --timeout 300
done
# libFuzzer targets, each for a bounded time under ASan + UBSan (fuzz/CMakeLists.txt).
echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
echo "== fuzz"
ctest --preset fuzz
echo "== package"
bash scripts/package-test.sh
