#!/usr/bin/env bash
# The Windows installer as a user runs it, under Wine in a fresh prefix:
#   1. an older Keyloom is installed (the same programs, packaged as 0.9.0) and
#      the user's settings are stored;
#   2. this version is installed silently over it: into Program Files\Keyloom,
#      one uninstall entry with name, version, publisher and icon, both Start
#      menu entries ("Keyloom (示範)" starts keyloom.exe --demo), every file of
#      the package in place; the installed keyloom-cli.exe tells its version, and
#      the installed keyloom.exe --demo shows its window and, sent F5 (the read
#      key) as a user presses it, reads the demo panel: Ctrl+S then saves the
#      sample room;
#   3. .SPD is registered as Keyloom.SPD (Keyloom's icon, opened by
#      keyloom.exe "%1"); "opening" a file as Explorer does (wine start) starts
#      Keyloom with it, a second file goes to that window, and no second window
#      stays;
#   4. a silent uninstall removes programs, Start menu entries, the uninstall
#      entry and the .SPD type, and keeps the user's settings (upgrade and
#      uninstall alike);
#   5. installed again and .SPD then taken by another program, the uninstaller
#      removes Keyloom's type and leaves the other program's claim alone.
# Prints the installer's size and the install, upgrade and uninstall times.
#
# Usage (needs a display; the test command runs it under xvfb-run), after cpack:
#   tests/wine/installer.sh WINDOWS_BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 WINDOWS_BUILD_DIR" >&2; exit 2; }
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
win_build="$(cd "$1" && pwd)"

installer=$(ls "$win_build"/Keyloom-*-win64.exe 2>/dev/null | head -n1)
[ -n "$installer" ] || { echo "no installer in $win_build (cpack -G NSIS there)" >&2; exit 1; }
version=$(basename "$installer" | sed -E 's/^Keyloom-(.*)-win64\.exe$/\1/')
older_version=0.9.0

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
reg_query() { wine_run reg query "$@" 2>/dev/null | tr -d '\r'; }
# Runs an installer or uninstaller and waits for every process it started.
run_setup() {
    local status=0
    wine_run "$@" || status=$?
    wait_wine || true
    [ "$status" -eq 0 ] || echo "   ($(basename "$1") exited with $status)"
}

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
seconds_since() { echo "scale=1; ($(date +%s%N) - $1) / 1000000000" | bc; }

program_files="$WINEPREFIX/drive_c/Program Files/Keyloom"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Keyloom"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
settings_key='SOFTWARE\Tevrano\Keyloom'

# The value of NAME in the uninstall entry "Keyloom" (empty when missing).
entry_value() {
    reg_query "$uninstall_key\\Keyloom" /v "$1" | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
# How many uninstall entries are called Keyloom.
keyloom_entries() {
    reg_query "$uninstall_key" /s | grep -cE '^ +DisplayName +REG_SZ +Keyloom$' || true
}
settings_kept() {
    reg_query "HKLM\\$settings_key" /v ComPortIndex | grep -q 'REG_DWORD.*0x6' &&
        reg_query "HKCU\\$settings_key" /v LastFolder | grep -q 'Panels'
}
reg_default() { # the default value of a key, empty when there is none
    wine_run reg query "$1" /ve 2>/dev/null | tr -d '\r' |
        awk '$2 ~ /^REG_/ { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
no_key() { ! wine_run reg query "$1" >/dev/null 2>&1; }
# Waits for a visible window titled exactly $1.
shown() { timeout 90 xdotool search --sync --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
keyloom_windows() { xdotool search --onlyvisible --name '^(Keyloom|Farrowlink)' 2>/dev/null | wc -l; }
classes='HKLM\Software\Classes'
program='C:\Program Files\Keyloom\keyloom.exe'
# The user's settings as they stand (opening files sets the folder used last).
settings_now() {
    reg_query "HKLM\\$settings_key" /s
    reg_query "HKCU\\$settings_key" /s
}
# The strings of a .lnk file, ANSI and UTF-16.
link_strings() { { strings -a "$1"; strings -a -e l "$1"; } 2>/dev/null; }

step "the installer"
size_kib=$(du -k "$installer" | cut -f1)
echo "   $(basename "$installer"): $size_kib KiB"
check "64-bit (PE32+)" bash -c "file '$installer' | grep -q 'PE32+'"

step "an older version to upgrade from ($older_version)"
start=$(date +%s%N)
cpack --config "$win_build/CPackConfig.cmake" -G NSIS -B "$work/older" \
    -D CPACK_PACKAGE_VERSION=$older_version \
    -D CPACK_PACKAGE_FILE_NAME=Keyloom-$older_version-win64 >"$work/older.log" 2>&1 ||
    { cat "$work/older.log"; exit 1; }
echo "   packaged in $(seconds_since "$start") s"

step "a fresh Wine prefix"
start=$(date +%s%N)
wine_run
echo "   made in $(seconds_since "$start") s"

step "silent install of $older_version, then the user's settings"
start=$(date +%s%N)
run_setup "$work/older/Keyloom-$older_version-win64.exe" /S
install_fresh=$(seconds_since "$start")
check "installed $older_version in $install_fresh s" [ "$(entry_value DisplayVersion)" = "$older_version" ]
wine_run reg add "HKLM\\$settings_key" /v ComPortIndex /t REG_DWORD /d 6 /f >/dev/null
wine_run reg add "HKCU\\$settings_key" /v LastFolder /t REG_SZ /d 'C:\Panels' /f >/dev/null
wait_wine

step "silent install of $version over it"
start=$(date +%s%N)
run_setup "$installer" /S
install_upgrade=$(seconds_since "$start")
check "upgraded in $install_upgrade s: one entry, version $version" \
    [ "$(keyloom_entries)" = 1 -a "$(entry_value DisplayVersion)" = "$version" ]
check "the entry's name, publisher and icon" \
    [ "$(entry_value DisplayName)" = Keyloom -a "$(entry_value Publisher)" = Tevrano \
      -a "$(entry_value DisplayIcon)" = 'C:\Program Files\Keyloom\keyloom.exe' ]
check "the settings survived the upgrade" settings_kept

# Every file of the zip (the same install tree) is in Program Files\Keyloom.
missing=()
zip=$(ls "$win_build"/Keyloom-*-win64.zip 2>/dev/null | head -n1)
expected=(keyloom.exe keyloom-cli.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll
          libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll
          styles/qwindowsvistastyle.dll translations/qtbase_zh_TW.qm)
if [ -n "$zip" ]; then
    mapfile -t from_zip < <(unzip -Z1 "$zip" | grep -v '/$' | cut -d/ -f2-)
    expected+=("${from_zip[@]}")
fi
for f in "${expected[@]}"; do
    [ -f "$program_files/$f" ] || missing+=("$f")
done
check "programs and DLLs in Program Files\\Keyloom (${#expected[@]} files)" [ ${#missing[@]} -eq 0 ]
[ ${#missing[@]} -eq 0 ] || printf '     missing: %s\n' "${missing[@]}"

check "Start menu entry Keyloom" [ -f "$start_menu/Keyloom.lnk" ]
demo_link="$start_menu/Keyloom (示範).lnk"
check "Start menu entry Keyloom (示範) starts keyloom.exe --demo" \
    bash -c "[ -f '$demo_link' ] && { strings -a '$demo_link'; strings -a -e l '$demo_link'; } |
             grep -q -- '--demo' && strings -a '$demo_link' | grep -qi 'keyloom.exe'"

step "the installed programs"
cli_out=$(cd "$program_files" && wine_run ./keyloom-cli.exe --version 2>&1 | tr -d '\r' || true)
check "keyloom-cli.exe --version: $cli_out" bash -c "grep -q -- '$version' <<<'$cli_out'"
# The demo as the Start menu entry starts it.
(cd "$program_files" && exec timeout 180 bash "$source_dir/cmake/wine-run.sh" "$WINEPREFIX" \
    ./keyloom.exe --demo) >"$work/window.log" 2>&1 &
window_pid=$!
start=$(date +%s%N)
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Keyloom' 2>/dev/null | head -n1 || true)
# What the window holds, saved as a user saves it: Ctrl+S, a name typed into the
# save dialog, Enter. Prints the saved file's path once it has 512 bytes.
save_image() { # save_image NAME
    local saved="$work/$1" dialog
    xdotool key ctrl+s >/dev/null 2>&1 || return 1
    # The dialog's title names SPD; so does the window's once it has a file.
    dialog=$(timeout 20 xdotool search --sync --onlyvisible --name 'SPD' 2>/dev/null |
             grep -vx "$window" | head -n1 || true)
    [ -n "$dialog" ] || return 1
    xdotool windowfocus --sync "$dialog" >/dev/null 2>&1 || true
    xdotool type --delay 20 "Z:${saved//\//\\}" >/dev/null 2>&1
    xdotool key Return >/dev/null 2>&1
    timeout 20 bash -c "until [ \"\$(stat -c %s '$saved' 2>/dev/null)\" = 512 ]; do sleep 0.2; done" &&
        echo "$saved"
}
if [ -n "$window" ]; then
    ok "keyloom.exe --demo shows its window after $(seconds_since "$start") s"
    # F5, the read key, as a user presses it: the window starts with an empty
    # image, so the sample room's caption in what it then saves shows that a
    # read from the demo panel completed. Without a window manager nothing gives
    # the window the focus, so it is given here; a window still settling may
    # miss the key, so it is pressed again, up to five times.
    start=$(date +%s%N)
    read_done=
    for attempt in 1 2 3 4 5; do
        xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
        xdotool key F5 >/dev/null 2>&1 || true
        sleep 3 # a read of the demo panel takes under a second
        saved=$(save_image "read$attempt.SPD" || true)
        if [ -n "$saved" ] && dd if="$saved" bs=1 skip=160 count=16 2>/dev/null |
            grep -q '^Room 301 - Hall'; then
            read_done=$(seconds_since "$start")
            break
        fi
    done
    if [ -n "$read_done" ]; then
        ok "a read from the demo panel completed; its image saved $read_done s after F5"
    else
        fail "no read from the demo panel reached the window"
        cat "$work/window.log"
    fi
else
    fail "no Keyloom window within 60 s"
    cat "$work/window.log"
fi
kill "$window_pid" 2>/dev/null || true
"$wineserver" -k >/dev/null 2>&1 || true
wait "$window_pid" 2>/dev/null || true
wait_wine

step ".SPD files"
check ".SPD is Keyloom.SPD" [ "$(reg_default "$classes\\.SPD")" = Keyloom.SPD ]
check "Keyloom.SPD opens with \"$program\" \"%1\"" \
    [ "$(reg_default "$classes\\Keyloom.SPD\\shell\\open\\command")" = "\"$program\" \"%1\"" ]
check "Keyloom.SPD has Keyloom's icon" \
    [ "$(reg_default "$classes\\Keyloom.SPD\\DefaultIcon")" = "$program,0" ]
check "HKEY_CLASSES_ROOT sees it" [ "$(reg_default 'HKCR\.SPD')" = Keyloom.SPD ]
mkdir -p "$work/rooms"
head -c 512 /dev/urandom >"$work/rooms/room 7.SPD"
head -c 512 /dev/urandom >"$work/rooms/room8.SPD"
start=$(date +%s)
wine_run start /unix "$work/rooms/room 7.SPD" >/dev/null 2>&1 &
if shown "Farrowlink - room 7.SPD"; then
    ok "room 7.SPD opened as Explorer opens it, in Keyloom after $(($(date +%s) - start)) s"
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
settings_before=$(settings_now)
start=$(date +%s%N)
# The uninstaller copies itself to a temporary folder and runs from there; the
# server's end is the end of both.
run_setup "$program_files/Uninstall Keyloom.exe" /S
uninstall_time=$(seconds_since "$start")
left=0
[ ! -d "$program_files" ] || left=$(find "$program_files" -type f | wc -l)
check "uninstalled in $uninstall_time s: no program left ($left files)" [ "$left" -eq 0 ]
check "no Start menu entries" bash -c "[ ! -e '$start_menu/Keyloom.lnk' ] && [ ! -e '$demo_link' ]"
check "no uninstall entry" [ "$(keyloom_entries)" = 0 ]
check "the user's settings kept" [ -n "$settings_before" -a "$(settings_now)" = "$settings_before" ]
check "no Keyloom.SPD type" no_key "$classes\\Keyloom.SPD"
check "no .SPD link to it" [ "$(reg_default "$classes\\.SPD")" = "" ]

step "installed again; then another program takes .SPD; uninstalled"
run_setup "$installer" /S
wine_run reg add "$classes\\.SPD" /ve /d Other.SPD /f >/dev/null 2>&1
wait_wine || true
run_setup "$program_files/Uninstall Keyloom.exe" /S
check "no Keyloom.SPD type" no_key "$classes\\Keyloom.SPD"
check "the other program's .SPD kept" [ "$(reg_default "$classes\\.SPD")" = Other.SPD ]

echo "Installer: $size_kib KiB; install $install_fresh s, upgrade $install_upgrade s, uninstall $uninstall_time s (Wine)"
echo "installer: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
