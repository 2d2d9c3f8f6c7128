# Turns CHANGELOG.md into a Debian changelog, so the package's changelog.gz is
# made from the one changelog the team writes.
#
#   awk -v package=keyloom -v maintainer="Name <mail>" \
#       -v unreleased_version=1.0.0+unreleased -v now="Sat, 12 Dec 2026 14:00:00 +0000" \
#       -f debian-changelog.awk CHANGELOG.md
#
# "## 1.2.0 — 2026-12-11" starts a release (its date at midnight UTC), "## Unreleased"
# the entry for what is not released yet; "### Part" becomes "[ Part ]", and each
# bullet or paragraph an item, wrapped to 78 columns.

function weekday(y, m, d,    k, j) {
    # Zeller's congruence: 0 is Saturday.
    if (m < 3) { m += 12; y -= 1 }
    k = y % 100; j = int(y / 100)
    return (d + int(13 * (m + 1) / 5) + k + int(k / 4) + int(j / 4) + 5 * j) % 7
}
function rfc2822(iso,    p) {
    split(iso, p, "-")
    return substr("SatSunMonTueWedThuFri", weekday(p[1] + 0, p[2] + 0, p[3] + 0) * 3 + 1, 3) ", " \
        p[3] " " substr("JanFebMarAprMayJunJulAugSepOctNovDec", (p[2] - 1) * 3 + 1, 3) " " \
        p[1] " 00:00:00 +0000"
}
function wrap(text, first, rest,    words, n, i, line, out) {
    n = split(text, words, " ")
    line = first
    out = ""
    for (i = 1; i <= n; i++) {
        if (line != first && line != rest && length(line) + 1 + length(words[i]) > 78) {
            out = out line "\n"
            line = rest
        }
        line = line ((line == first || line == rest) ? "" : " ") words[i]
    }
    return out line "\n"
}
function flush_item() {
    if (item != "") {
        gsub(/`/, "", item)
        printf "%s", wrap(item, "  * ", "    ")
    }
    item = ""
}
function close_entry() {
    flush_item()
    if (open)
        printf "\n -- %s  %s\n\n", maintainer, date
    open = 0
}

/^## / {
    close_entry()
    heading = substr($0, 4)
    if (heading ~ /^Unreleased/) {
        version = unreleased_version
        distribution = "UNRELEASED"
        date = now
    } else {
        version = heading
        sub(/[ ].*/, "", version)
        iso = heading
        sub(/.*[ ]/, "", iso)
        distribution = "unstable"
        date = rfc2822(iso)
    }
    printf "%s (%s) %s; urgency=medium\n\n", package, version, distribution
    open = 1
    part = 0
    next
}
!open { next }
/^### / {
    flush_item()
    if (part++)
        print ""
    print "  [ " substr($0, 5) " ]"
    next
}
/^- / { flush_item(); item = substr($0, 3); next }
/^[ \t]*$/ { flush_item(); next }
{
    text = $0
    sub(/^[ \t]+/, "", text)
    item = item (item == "" ? "" : " ") text
}
END { close_entry() }
