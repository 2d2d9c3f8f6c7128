#!/usr/bin/env bash
# Keyloom for Windows as a user gets it, under Wine, against the virtual panel:
# the zip is unpacked, its keyloom.exe shows its window, and keyloom-cli.exe and
# the window write (with verify) and read through a COM port that Wine maps to
# keyloom-panel's pseudo-terminal. Prints the transfer times next to the Linux
# programs' on the same panel.
#
# Usage (needs a display; the test command runs it under xvfb-run):
#   tests/wine/e2e.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 WINDOWS_BUILD_DIR LINUX_BUILD_DIR" >&2; exit 2; }
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
win_build="$(cd "$1" && pwd)"
linux_build="$(cd "$2" && pwd)"
panel="$linux_build/sim/keyloom-panel"
linux_cli="$linux_build/cli/keyloom-cli"
com=7

zip=$(ls "$win_build"/Keyloom-*-win64.zip 2>/dev/null | head -n1)
[ -n "$zip" ] || { echo "no Windows zip in $win_build (cpack -G ZIP there)" >&2; exit 1; }

wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
work=$(mktemp -d)
panel_pid=
cleanup() {
    [ -z "$panel_pid" ] || kill "$panel_pid" 2>/dev/null || true
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

wine_run() { bash "$source_dir/cmake/wine-run.sh" "$win_build/wineprefix" "$@"; }
wine_run # the prefix, made once
export WINEPREFIX="$win_build/wineprefix" WINEDEBUG=-all

failures=0
passed=0
step() { echo "-- $*"; }
ok() { echo "   ok: $*"; passed=$((passed + 1)); }
fail() { echo "   FAILED: $*"; failures=$((failures + 1)); }
seconds_since() { echo "scale=1; ($(date +%s%N) - $1) / 1000000000" | bc; }

unzip -q "$zip" -d "$work/unpacked"
app=$(dirname "$(find "$work/unpacked" -name keyloom.exe | head -n1)")
echo "Unpacked $(basename "$zip") ($(du -k "$zip" | cut -f1) KiB) into $app"

# --- the packaged window starts and shows itself ---------------------------------
step "keyloom.exe from the zip shows its window"
(cd "$app" && exec "$source_dir/cmake/wine-run.sh" "$win_build/wineprefix" ./keyloom.exe) \
    >"$work/window.log" 2>&1 &
window_pid=$!
start=$(date +%s%N)
if timeout 60 xdotool search --sync --onlyvisible --name '^Keyloom' >/dev/null 2>&1; then
    ok "window shown after $(seconds_since "$start") s"
else
    fail "no Keyloom window within 60 s"; cat "$work/window.log"
fi
kill "$window_pid" 2>/dev/null || true
"$wineserver" -k >/dev/null 2>&1 || true
wait "$window_pid" 2>/dev/null || true

# --- a panel behind COMn ------------------------------------------------------------
image="$work/sent.SPD"
head -c 512 /dev/urandom >"$image"
start_panel() {
    : >"$work/panel.mem"
    # Wine and a loaded machine delay the panel's own stamps by some ms; the
    # pause range below shows what it saw.
    "$panel" --memory "$work/panel.mem" --log "$work/panel.log" --pacing-slack 25 \
        >"$work/panel.dev" &
    panel_pid=$!
    # Up to 30 s: the Linux builds run beside this part and can hold a new
    # process back for seconds.
    for _ in $(seq 300); do
        [ -s "$work/panel.dev" ] && break
        sleep 0.1
    done
    device=$(head -n1 "$work/panel.dev")
    [ -n "$device" ] || { echo "keyloom-panel printed no device" >&2; exit 1; }
    # Wine makes its COM devices from this key when its server starts.
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
    wine_run reg add 'HKLM\Software\Wine\Ports' /v "COM$com" /t REG_SZ /d "$device" /f >/dev/null
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
}
stop_panel() {
    kill -INT "$panel_pid" 2>/dev/null || true
    local status=0
    wait "$panel_pid" || status=$?
    panel_pid=
    # The panel exits 1 when the tool broke the frame order or pacing.
    if [ "$status" -ne 0 ] || grep -q '!!' "$work/panel.log"; then
        fail "the panel saw the protocol broken (exit $status):"
        grep '!!' "$work/panel.log" | head
    fi
    # The pauses between the data frames of a write, as the panel saw them.
    awk '$2 == "rx" { if (last != "" && $1 - last > 0.4 && $1 - last < 1) {
             gap = ($1 - last) * 1000; if (min == "" || gap < min) min = gap; if (gap > max) max = gap }
         last = $1 }
         END { if (min != "") printf "   pauses of 0.4 to 1 s between frames: %.1f to %.1f ms\n", min, max }' \
        "$work/panel.log"
}

start_panel
step "keyloom-cli.exe write --verify through COM$com ($device)"
start=$(date +%s%N)
if (cd "$app" && wine_run ./keyloom-cli.exe write --port "COM$com" --verify "Z:$image") >"$work/cli.log" 2>&1; then
    write_wine=$(seconds_since "$start")
    if cmp -s "$image" "$work/panel.mem"; then ok "written and verified in $write_wine s"
    else fail "the panel does not hold the image"; fi
else
    fail "write failed:"; cat "$work/cli.log"
fi

step "keyloom-cli.exe read through COM$com"
start=$(date +%s%N)
if (cd "$app" && wine_run ./keyloom-cli.exe read --port "COM$com" -o "Z:$work/read.SPD") >"$work/cli.log" 2>&1; then
    read_wine=$(seconds_since "$start")
    # Every one of the 512 bytes, exactly: a port set up with the wrong time
    # limits loses some of the answer.
    if cmp "$image" "$work/read.SPD"; then ok "all 512 bytes read in $read_wine s"
    else fail "the bytes read differ from the panel's"; fi
else
    fail "read failed:"; cat "$work/cli.log"
fi
stop_panel

# --- the window writes and reads ------------------------------------------------------
start_panel
step "the window writes and reads back through COM$com"
start=$(date +%s%N)
# Qt Test's report goes to a file: under Wine its console output is lost.
if (cd "$win_build/bin" && KEYLOOM_PANEL_COM=$com wine_run ./test_window_on_panel.exe \
        -o "Z:$work/window-test.txt,txt") >"$work/window-test.log" 2>&1; then
    ok "write and read-back by the window in $(seconds_since "$start") s"
else
    fail "the window's transfers:"; cat "$work/window-test.log" "$work/window-test.txt"
fi
stop_panel

# --- the same panel from Linux, for comparison --------------------------------------
: >"$work/panel.mem"
"$panel" --memory "$work/panel.mem" --log "$work/panel.log" --pacing-slack 25 >"$work/panel.dev" &
panel_pid=$!
for _ in $(seq 50); do [ -s "$work/panel.dev" ] && break; sleep 0.1; done
device=$(head -n1 "$work/panel.dev")
start=$(date +%s%N)
"$linux_cli" write --port "$device" --verify "$image" >/dev/null 2>&1 && write_linux=$(seconds_since "$start")
start=$(date +%s%N)
"$linux_cli" read --port "$device" -o "$work/read-linux.SPD" >/dev/null 2>&1 && read_linux=$(seconds_since "$start")
stop_panel

echo "Transfer times (s)        Wine    Linux"
printf '  write --verify          %-7s %s\n' "${write_wine:--}" "${write_linux:--}"
printf '  read                    %-7s %s\n' "${read_wine:--}" "${read_linux:--}"
echo "wine: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
