#!/usr/bin/env bash
# Makes `apt-get source PACKAGE=VERSION` work: apt-get source needs a deb-src
# entry, so one for this release is added, beside (not in) the system's own
# list, when there is none yet.
# Usage: scripts/deb-src.sh PACKAGE=VERSION
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PACKAGE=VERSION" >&2; exit 2; }
apt-get source --print-uris "$1" 2>/dev/null | grep -q "'" && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "== adding deb-src entries for $codename" >&2
printf '%s\n' \
    "Types: deb-src" \
    "URIs: http://deb.debian.org/debian" \
    "Suites: $codename $codename-updates" \
    "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" \
    "" \
    "Types: deb-src" \
    "URIs: http://deb.debian.org/debian-security" \
    "Suites: $codename-security" \
    "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
    "${as_root[@]}" tee /etc/apt/sources.list.d/keyloom-deb-src.sources >/dev/null
"${as_root[@]}" apt-get update -qq
