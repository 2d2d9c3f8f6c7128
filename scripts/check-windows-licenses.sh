#!/usr/bin/env bash
# Checks the licences in the Windows zip against packaging/windows/licenses.txt:
# every .dll, .exe and .qm in it has a line there, and each licence text its
# lines name is in licenses/, not empty; SOURCES.txt is there. Where a line
# gives a text that shows the code is built in, that text is in exactly the
# DLLs and programs the line names: so a library that enters another DLL, or
# leaves one, shows here.
# Usage: scripts/check-windows-licenses.sh ZIP
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 ZIP" >&2; exit 2; }
manifest="$(cd "$(dirname "$0")/.." && pwd)/packaging/windows/licenses.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$1" -d "$work"
top=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)

failures=0
fail() { echo "   $*" >&2; failures=$((failures + 1)); }

[ -s "$top/SOURCES.txt" ] || fail "no SOURCES.txt"
[ -d "$top/licenses" ] || fail "no licenses/ folder"

# name|covers|evidence per manifest line, blanks trimmed.
entries=$(sed -n '/^[^#].*|/p' "$manifest" |
    awk -F'|' '{ for (i = 1; i <= 4; i++) { gsub(/^[ \t]+|[ \t]+$/, "", $i) } print $1 "|" $3 "|" $4 }')

binaries=$(cd "$top" && find . -type f \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.qm' \) | sort)
checked=0
for binary in $binaries; do
    name=$(basename "$binary")
    licences=0
    while IFS='|' read -r licence covers evidence; do
        listed=0
        [[ " $covers " == *" $name "* ]] && listed=1
        # Catalogues hold texts, not code: a library's messages may be there.
        if [ -n "$evidence" ] && [[ $name != *.qm ]]; then
            found=0
            grep -qaF -- "$evidence" "$top/$binary" && found=1
            [ "$found" -eq 1 ] && [ "$listed" -eq 0 ] &&
                fail "$binary holds \"$evidence\" but licenses.txt does not give it $licence"
            [ "$found" -eq 0 ] && [ "$listed" -eq 1 ] &&
                fail "licenses.txt gives $binary $licence, but \"$evidence\" is not in it"
        fi
        [ "$listed" -eq 1 ] || continue
        licences=$((licences + 1))
        [ -s "$top/licenses/$licence" ] || fail "$binary: licenses/$licence is missing or empty"
    done <<<"$entries"
    [ "$licences" -gt 0 ] || fail "$binary has no licence in packaging/windows/licenses.txt"
    checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || fail "no DLL or program in $1"

if [ "$failures" -gt 0 ]; then
    echo "Windows licences: $failures fault(s) in $(basename "$1")" >&2
    exit 1
fi
echo "   licences: $checked DLLs, programs and catalogues, each with its licences in licenses/" \
     "($(ls "$top/licenses" | wc -l) texts); SOURCES.txt present"
