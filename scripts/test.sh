#!/usr/bin/env bash
# Installs what is missing, builds Keyloom and runs every test: the normal build,
# the Release build as packagers make it (-O3, warnings not errors), the
# AddressSanitizer + UndefinedBehaviorSanitizer build with the real-time tests,
# the libFuzzer targets for a bounded time, the Windows build against Qt for
# Windows (built once into a cache; see build-qt-windows.sh) with its tests, zip
# and installer under Wine (the installer installed, upgraded and uninstalled in
# a fresh prefix, the .SPD association installed and removed), and the Debian
# package.
#
# The fast tests (panels on simulated time) run in every Linux build; the
# real-time ones (label realtime) once, in the ASan build. The Windows part runs
# beside the Linux part, from the moment Qt for Windows is there; its log is
# shown at the end. At the end: the seconds of each section and the ten
# slowest tests.
#
# Usage: scripts/test.sh            everything
#        scripts/test.sh --linux    all but the Windows part (day to day)
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
windows=1
part=all
case "${1:-}" in
--linux) windows=0 ;;
--windows-part) part=windows ;; # the background half of a whole run
esac
mkdir -p build
timing=build/test-sections.txt    # "seconds section" per finished section
tests_log=build/test-durations.txt # ctest's result lines of every run
if [ "$part" = windows ]; then
    timing=build/test-sections-windows.txt
    tests_log=build/test-durations-windows.txt
fi
: >"$timing"
: >"$tests_log"

# Section lines carry the time since the start, so a log shows where CI time goes.
section_name=""
section_start=0
section() {
    end_section
    section_name="$*"
    section_start=$(date +%s)
    echo "== [$((section_start - started)) s] $*"
}
end_section() {
    if [ -n "$section_name" ]; then
        echo "$(($(date +%s) - section_start)) $section_name" >>"$timing"
    fi
    section_name=""
}

# ctest with its result lines kept for the slowest-tests list.
run_ctest() {
    local label=$1
    shift
    local log
    log=$(mktemp)
    local status=0
    ctest "$@" 2>&1 | tee "$log" || status=$?
    grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" | sed "s/^/$label /" >>"$tests_log" || true
    rm -f "$log"
    return "$status"
}

# One preset: configure, build, run its tests (the fast set, two at a time).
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
    run_ctest "$preset" --preset "$preset" --timeout 300
}

# The Windows part: Qt for Windows (found in the cache, or built once: about
# half an hour on two cores), then the Windows build, its tests, packages and
# the programs under Wine. Runs in the background beside the Linux part.
windows_part() {
    section "Qt for Windows: found or built"
    bash scripts/build-qt-windows.sh >build/qt-windows.out 2>build/qt-windows.log ||
        { tail -n 40 build/qt-windows.log >&2; return 1; }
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
    end_section
}

if [ "$part" = windows ]; then
    windows_part
    exit 0
fi

if [ "$windows" -eq 1 ]; then
    bash scripts/deps.sh --windows --fuzz file xvfb xauth xdotool
else
    bash scripts/deps.sh --fuzz dpkg-dev file xvfb xauth xdotool
fi

windows_job=""
if [ "$windows" -eq 1 ]; then
    # The Windows end-to-end test uses the Linux build's virtual panel: build
    # it first, so both parts never build one tree at once.
    section "default build (the Windows part needs its virtual panel)"
    cmake --preset default >/dev/null
    cmake --build --preset default --target keyloom-panel keyloom-cli
    end_section
    echo "== [$(($(date +%s) - started)) s] Windows part started in the background (build/windows-part.log)"
    # A session of its own, so a failing Linux part can end all of it.
    setsid bash scripts/test.sh --windows-part >build/windows-part.log 2>&1 &
    windows_job=$!
    trap '[ -z "$windows_job" ] || kill -- -"$windows_job" 2>/dev/null || true' EXIT
fi

for preset in default release asan; do
    build_and_test "$preset"
done
# The real line, once: under ASan + UBSan, which guards the threaded paths and
# costs nothing extra on tests that mostly wait.
section "asan real-time tests"
run_ctest asan-realtime --preset asan-realtime --timeout 300

# libFuzzer targets, each for a bounded time under ASan + UBSan (fuzz/CMakeLists.txt).
section "fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
section "fuzz"
run_ctest fuzz --preset fuzz

section "package"
bash scripts/package-test.sh
end_section

windows_status=0
if [ -n "$windows_job" ]; then
    echo "== [$(($(date +%s) - started)) s] waiting for the Windows part"
    wait "$windows_job" || windows_status=$?
    windows_job=""
    echo "== the Windows part's log (build/windows-part.log):"
    cat build/windows-part.log
    sed 's/$/ (Windows part)/' build/test-sections-windows.txt >>"$timing"
    cat build/test-durations-windows.txt >>"$tests_log"
fi

echo "== seconds per section (the Windows part ran beside the Linux part):"
awk '{ s = $1; $1 = ""; printf "   %6d s %s\n", s, $0 }' "$timing"
echo "== the ten slowest tests:"
sed -E 's/^([^ ]+) +[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\3 \1 \2/' "$tests_log" |
    sort -rn | head -n 10 | awk '{ printf "   %8.2f s  %-10s %s\n", $1, $2, $3 }'

if [ "$windows_status" -ne 0 ]; then
    echo "== the Windows part failed" >&2
    exit 1
fi
echo "== all tests passed in $(($(date +%s) - started)) s"
