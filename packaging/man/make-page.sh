#!/bin/sh
# Writes the Markdown of a manual page: TEMPLATE with @VERSION@ filled in,
# @HELP@ replaced by PROGRAM --help and @COMMANDS@ by each command's own
# --help (the commands its --help lists), so the page says what the program says.
# <!-- comments --> in TEMPLATE, notes for the team, are left out.
# Usage: make-page.sh TEMPLATE VERSION [PROGRAM]
set -eu
template=$1 version=$2 program=${3:-}
here=$(dirname "$0")
convert() { awk -v mode="$1" -f "$here/help-to-markdown.awk"; }

sed '/^<!--/,/-->$/d' "$template" | while IFS= read -r line; do
    case "$line" in
    @HELP@) "$program" --help | convert page ;;
    @COMMANDS@)
        for command in $("$program" --help | convert commands); do
            printf '### %s %s\n\n' "$(basename "$program")" "$command"
            "$program" "$command" --help | convert command
        done
        ;;
    *) printf '%s\n' "$line" | sed "s/@VERSION@/$version/g" ;;
    esac
done
