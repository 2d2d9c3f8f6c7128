#!/usr/bin/env bash
# Installs what is missing, builds Keyloom and runs every test: the normal build,
# the Release build as packagers make it (-O3, warnings not errors), the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the libFuzzer targets for
# a bounded time, the Windows build against Qt for Windows (built once into a
# cache; see build-qt-windows.sh) with its tests, zip and installer under Wine
# (the installer installed, upgraded and uninstalled in a fresh prefix, the .SPD
# association installed and removed), and the Debian package.
#
# Usage: scripts/test.sh            everything
#        scripts/test.sh --linux    all but the Windows part (day to day)
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
windows=1
# Section lines carry the time since the start, so a log shows where CI time goes.
section() { echo "== [$(($(date +%s) - started)) s] $*"; }
[ "${1:-}" = "--linux" ] && windows=0

presets=(default release asan)
if [ "$windows" -eq 1 ]; then
    bash scripts/deps.sh --windows --fuzz file xvfb xauth xdotool
    # Qt for Windows builds (once, about an hour on a fresh 2-core machine) while
    # the Linux part runs: its tests mostly wait on 9600-baud lines, so the cores
    # would idle. Taken up before the Windows build.
    mkdir -p build
    section "Qt for Windows: found or built in the background (build/qt-windows.log)"
    bash scripts/build-qt-windows.sh >build/qt-windows.out 2>build/qt-windows.log &
    qt_build=$!
else
    bash scripts/deps.sh --fuzz dpkg-dev file xvfb xauth xdotool
fi

# One preset: configure, build, run its tests.
build_and_test() {
    local preset=$1
    section "$preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    if [ "$preset" = windows ]; then
        # Wine's first start makes its prefix; done here so a broken Wine shows
        # as that, not as a failing test.
        section "Wine prefix"
        bash cmake/wine-run.sh build/windows/wineprefix
    fi
    section "$preset tests"
    ctest --preset "$preset" --timeout 300
}

# Every Linux part comes first, so on a fresh machine it overlaps the Qt build.
for preset in "${presets[@]}"; do
    build_and_test "$preset"
done

# libFuzzer targets, each for a bounded time under ASan + UBSan (fuzz/CMakeLists.txt).
section "fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
section "fuzz"
ctest --preset fuzz

section "package"
bash scripts/package-test.sh

if [ "$windows" -eq 1 ]; then
    section "Qt for Windows"
    if ! wait "$qt_build"; then
        tail -n 40 build/qt-windows.log >&2
        exit 1
    fi
    cat build/qt-windows.log build/qt-windows.out
    KEYLOOM_QT_WINDOWS=$(tail -n1 build/qt-windows.out)
    export KEYLOOM_QT_WINDOWS
    section "Qt's licence texts for the Windows packages"
    KEYLOOM_QT_LICENSES=$(bash scripts/qt-licenses.sh | tail -n1)
    export KEYLOOM_QT_LICENSES
    build_and_test windows

    section "Windows packages"
    (cd build/windows && cpack >/dev/null)
    for package in build/windows/Keyloom-*-win64.zip build/windows/Keyloom-*-win64.exe; do
        echo "   $(basename "$package"): $(du -k "$package" | cut -f1) KiB"
    done
    bash scripts/check-windows-licenses.sh build/windows/Keyloom-*-win64.zip
    section "Windows programs under Wine against the virtual panel"
    xvfb-run -a -s "-screen 0 1280x1024x24" bash tests/wine/e2e.sh build/windows build/default
    section "the installer under Wine: install, upgrade, the demo, .SPD files, uninstall in a fresh prefix"
    xvfb-run -a -s "-screen 0 1280x1024x24" bash tests/wine/installer.sh build/windows
fi

echo "== all tests passed in $(($(date +%s) - started)) s"
