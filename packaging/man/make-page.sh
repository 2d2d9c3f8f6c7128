#!/bin/sh
# Makes a manual page, OUT (roff, gzip'ed as Debian wants it), from the Markdown
# of TEMPLATE with @VERSION@ filled in, @HELP@ replaced by PROGRAM --help and
# @COMMANDS@ by each command's own --help (the commands its --help lists), so
# the page says what the program says. <!-- comments --> in TEMPLATE, notes for
# the team, are left out. go-md2man makes the roff.
# Usage: make-page.sh TEMPLATE VERSION OUT [PROGRAM]
#   GO_MD2MAN  the go-md2man to use (default: the one on PATH)
set -eu
template=$1 version=$2 out=$3 program=${4:-}
here=$(dirname "$0")
convert() { awk -v mode="$1" -f "$here/help-to-markdown.awk"; }

markdown() {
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
}

markdown >"$out.md"
"${GO_MD2MAN:-go-md2man}" -in "$out.md" -out "$out.roff"
gzip -9n <"$out.roff" >"$out"
rm -f "$out.md" "$out.roff"
