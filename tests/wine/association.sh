#!/usr/bin/env bash
# .SPD files and the Windows installer, under Wine in a fresh prefix:
#   1. a silent install registers .SPD as Keyloom.SPD: Keyloom's icon, opened by
#      keyloom.exe "%1";
#   2. "opening" a file as Explorer does (wine start, through the association)
#      starts Keyloom with it; a second file opened the same way goes to that
#      window, and no second window stays;
#   3. a silent uninstall removes the type and the extension's link to it;
#   4. installed again, and .SPD then taken by another program: the uninstaller
#      removes Keyloom's type and leaves the other program's claim alone.
#
# Usage (needs a display; the test command runs it under xvfb-run), after cpack:
#   tests/wine/association.sh WINDOWS_BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 WINDOWS_BUILD_DIR" >&2; exit 2; }
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
win_build="$(cd "$1" && pwd)"

wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
# A stuck dialog (an installer that fails asks even when silent) must not hang the run.
wine_run() { timeout 300 bash "$source_dir/cmake/wine-run.sh" "$WINEPREFIX" "$@"; }
wait_wine() { timeout 300 "$wineserver" -w; }
reg_default() { # the default value of a key, empty when there is none
    wine_run reg query "$1" /ve 2>/dev/null | tr -d '\r' |
        awk '$2 ~ /^REG_/ { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
no_key() { ! wine_run reg query "$1" >/dev/null 2>&1; }

failures=0
passed=0
step() { echo "-- $*"; }
ok() { echo "   ok: $*"; passed=$((passed + 1)); }
fail() { echo "   FAILED: $*"; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}
# Waits for a visible window titled exactly $1.
shown() { timeout 90 xdotool search --sync --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
keyloom_windows() { xdotool search --onlyvisible --name '^(Keyloom|Farrowlink)' 2>/dev/null | wc -l; }

# 64-bit Wine runs 64-bit installers only. An installer built for 32-bit Windows
# is made again from the same build for 64-bit: CPack's script, compiled once
# more with NSIS's amd64-unicode target.
installer=$(ls "$win_build"/Keyloom-*-win64.exe 2>/dev/null | head -n1 || true)
if [ -z "$installer" ] || ! file "$installer" | grep -q 'PE32+'; then
    step "a 64-bit installer from $win_build"
    cpack --config "$win_build/CPackConfig.cmake" -G NSIS -B "$work/package" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; exit 1; }
    nsi=$(ls "$work"/package/_CPack_Packages/*/NSIS/project.nsi)
    makensis "-XTarget amd64-unicode" "$nsi" >"$work/makensis.log" 2>&1 ||
        { cat "$work/makensis.log"; exit 1; }
    installer=$(ls "$(dirname "$nsi")"/Keyloom-*-win64.exe | head -n1)
    file "$installer" | grep -q 'PE32+' || { echo "$installer is not 64-bit" >&2; exit 1; }
fi
echo "   $(basename "$installer"): $(du -k "$installer" | cut -f1) KiB"

classes='HKLM\Software\Classes'
program='C:\Program Files\Keyloom\keyloom.exe'
program_files="$WINEPREFIX/drive_c/Program Files/Keyloom"
install() {
    wine_run "$installer" /S || true
    wait_wine || true
}
uninstall() {
    # The uninstaller runs a copy of itself from a temporary folder; the
    # server's end is the end of both.
    wine_run "$program_files/Uninstall Keyloom.exe" /S || true
    wait_wine || true
}

step "a fresh Wine prefix, Keyloom installed silently"
wine_run
install
check "installed" [ -f "$program_files/keyloom.exe" ]
check ".SPD is Keyloom.SPD" [ "$(reg_default "$classes\\.SPD")" = Keyloom.SPD ]
check "Keyloom.SPD opens with \"$program\" \"%1\"" \
    [ "$(reg_default "$classes\\Keyloom.SPD\\shell\\open\\command")" = "\"$program\" \"%1\"" ]
check "Keyloom.SPD has Keyloom's icon" \
    [ "$(reg_default "$classes\\Keyloom.SPD\\DefaultIcon")" = "$program,0" ]
check "HKEY_CLASSES_ROOT sees it" [ "$(reg_default 'HKCR\.SPD')" = Keyloom.SPD ]

step "files opened as Explorer opens them"
mkdir -p "$work/rooms"
head -c 512 /dev/urandom >"$work/rooms/room 7.SPD"
head -c 512 /dev/urandom >"$work/rooms/room8.SPD"
start=$(date +%s)
wine_run start /unix "$work/rooms/room 7.SPD" >/dev/null 2>&1 &
if shown "Farrowlink - room 7.SPD"; then
    ok "room 7.SPD opened in Keyloom after $(($(date +%s) - start)) s"
else
    fail "no Keyloom window with room 7.SPD"
fi
wine_run start /unix "$work/rooms/room8.SPD" >/dev/null 2>&1 &
if shown "Farrowlink - room8.SPD"; then
    ok "room8.SPD went to the running window"
else
    fail "room8.SPD did not reach the running window"
fi
sleep 2 # a second window would have come up by now
windows=$(keyloom_windows)
check "one Keyloom window ($windows)" [ "$windows" -eq 1 ]
"$wineserver" -k >/dev/null 2>&1 || true
wait_wine || true

step "silent uninstall"
uninstall
check "no program left" [ ! -f "$program_files/keyloom.exe" ]
check "no Keyloom.SPD type" no_key "$classes\\Keyloom.SPD"
check "no .SPD link to it" [ "$(reg_default "$classes\\.SPD")" = "" ]

step "installed again; then another program takes .SPD; uninstalled"
install
wine_run reg add "$classes\\.SPD" /ve /d Other.SPD /f >/dev/null 2>&1
wait_wine || true
uninstall
check "no Keyloom.SPD type" no_key "$classes\\Keyloom.SPD"
check "the other program's .SPD kept" [ "$(reg_default "$classes\\.SPD")" = Other.SPD ]

echo "association: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
