# Turns a program's --help text into the Markdown of a manual page, so the page
# says what --help says. The help texts follow one layout, which this reads:
#   "Usage: prog ..." and its indented continuation lines   -> SYNOPSIS lines
#   "Heading:" alone at the left margin, a blank line before
#   it and an indented or blank line after it               -> a section
#   paragraphs at the left margin                           -> paragraphs
#   "  TERM    description" with deeper continuation lines,
#   or "  TERM" alone with the description below it         -> a term and its text
#   other indented lines (examples)                          -> verbatim
#
#   awk -v mode=page -f help-to-markdown.awk       the program's page: headings
#                                                  become sections, the first
#                                                  paragraph DESCRIPTION
#   awk -v mode=command -f help-to-markdown.awk    one command's help inside a
#                                                  section: headings in bold
#   awk -v mode=commands -f help-to-markdown.awk   only the names in "Commands:"

function escape(s) {
    gsub(/\\/, "\\\\", s)
    gsub(/[][*_`<>]/, "\\\\&", s)
    if (s ~ /^[0-9]+\. /)
        sub(/\./, "\\.", s)
    return s
}
function indent_of(s) {
    match(s, /^ */)
    return RLENGTH
}
function trim(s) {
    sub(/^[ \t]+/, "", s)
    sub(/[ \t]+$/, "", s)
    return s
}
# A section title in capitals, as manual pages have them; an aside in brackets
# keeps its case ("--each" stays an option).
function section(title,    aside) {
    aside = ""
    if (match(title, / \(.*\)$/)) {
        aside = substr(title, RSTART)
        title = substr(title, 1, RSTART - 1)
    }
    printf "\n# %s%s\n\n", toupper(title), escape(aside)
}
# Splits an indented line into term and description at the first gap of two or
# more spaces; an option written without that gap ("--name ARG text") splits
# after its upper-case argument. Sets g_term and g_text; false when no split.
function split_entry(s,    t, rest) {
    t = trim(s)
    if (match(t, /[^ ]  +[^ ]/)) {
        g_term = substr(t, 1, RSTART)
        g_text = trim(substr(t, RSTART + 1))
        return 1
    }
    if (t ~ /^-/ && match(t, /^-[^ ]+(, -[^ ]+)?( [A-Z][A-Z0-9_.]*)? [^ ]/)) {
        g_term = substr(t, 1, RLENGTH - 2)
        g_text = substr(t, RLENGTH)
        return 1
    }
    return 0
}

{ line[++n] = $0 }

END {
    if (mode == "commands") {
        for (i = 1; i <= n; i++) {
            if (line[i] ~ /^Commands:/) { in_commands = 1; continue }
            if (in_commands && line[i] ~ /^[^ ]/) break
            if (in_commands && line[i] ~ /^  [a-z]/) {
                split(trim(line[i]), w, " ")
                if (!(w[1] in seen)) { seen[w[1]] = 1; print w[1] }
            }
        }
        exit
    }
    described = 0
    i = 1
    while (i <= n) {
        s = line[i]
        if (s ~ /^[ \t]*$/) { i++; continue }

        if (s ~ /^Usage: /) {
            if (mode == "page") section("Synopsis")
            out = ""
            s = substr(s, 8)
            do {
                s = trim(s)
                split(s, w, " ")
                out = out (out == "" ? "" : "  \n") "**" escape(w[1]) "**" escape(substr(s, length(w[1]) + 1))
                s = line[++i]
            } while (i <= n && s ~ /^ +[^ ]/)
            print out "\n"
            continue
        }

        # A heading: alone at the margin, ending in a colon, between a blank
        # line and an indented or blank one.
        if (s ~ /^[^ ].*:$/ && (i == 1 || line[i - 1] ~ /^[ \t]*$/) && (i == n || line[i + 1] !~ /^[^ ]/)) {
            title = substr(s, 1, length(s) - 1)
            if (mode == "page") section(title)
            else printf "**%s:**\n\n", escape(title)
            described = 1
            i++
            continue
        }

        if (s ~ /^[^ ]/) {
            para = ""
            while (i <= n && line[i] ~ /^[^ ]/) {
                para = para (para == "" ? "" : " ") trim(line[i])
                i++
            }
            if (mode == "page" && para ~ /^Exit status/) section("Exit status")
            else if (mode == "page" && !described) section("Description")
            described = 1
            print escape(para) "\n"
            continue
        }

        # Indented: a term with its text, or verbatim lines.
        ind = indent_of(s)
        next_deeper = i < n && line[i + 1] !~ /^[ \t]*$/ && indent_of(line[i + 1]) > ind
        if (split_entry(s) || next_deeper) {
            if (!split_entry(s)) { g_term = trim(s); g_text = "" }
            term = g_term; text = g_text
            i++
            while (i <= n && line[i] !~ /^[ \t]*$/ && indent_of(line[i]) > ind) {
                text = text (text == "" ? "" : " ") trim(line[i])
                i++
            }
            printf "**%s**\n: %s\n\n", escape(term), escape(text)
            continue
        }
        while (i <= n && line[i] ~ /^ +[^ ]/ && !split_entry(line[i])) {
            print "    " substr(line[i], ind + 1)
            i++
        }
        print ""
    }
}
