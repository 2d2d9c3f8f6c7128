#!/usr/bin/env bash
# Keeps the licence texts the Windows packages need from Debian's qt6-base
# source package (the one Qt for Windows is built from) in a cache, apart from
# the Qt build, so they are fetched once and the Qt build is never redone for
# them. Which files: the qt: entries of packaging/windows/licenses.txt. Prints
# the folder on its last line; returns at once when it is there.
#
# Usage: scripts/qt-licenses.sh
#   KEYLOOM_CACHE  cache folder (default: $XDG_CACHE_HOME/keyloom or ~/.cache/keyloom)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

cache="${KEYLOOM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/keyloom}"
version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
[ -n "$version" ] || { echo "qt6-base-dev is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
manifest="$here/packaging/windows/licenses.txt"
wanted=$(sed -n 's/^[^#|]*|[[:space:]]*qt:\([^[:space:]|]*\).*/\1/p' "$manifest" | sort -u)
# The list of files is part of the cache's name: a new entry fetches again.
key=$(printf '%s\n' "$wanted" | sha1sum | cut -c1-8)
dir="$cache/qt-licenses-$version-$key"
if [ -e "$dir/.complete" ]; then
    echo "$dir"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$here/scripts/deb-src.sh" "qt6-base=$version"
echo "== fetching the licence texts of qt6-base $version" >&2
(cd "$work" && apt-get source --download-only -qq "qt6-base=$version" >/dev/null)
mkdir -p "$work/tree"
# Only the wanted files, from the upstream tarball (one top folder) and
# Debian's own part.
upstream_files=()
debian_files=()
while read -r f; do
    case "$f" in
    debian/*) debian_files+=("$f") ;;
    *) upstream_files+=("*/$f") ;;
    esac
done <<<"$wanted"
tar -xf "$work"/qt6-base_*.orig.tar.* -C "$work/tree" --strip-components=1 --wildcards \
    "${upstream_files[@]}"
if [ ${#debian_files[@]} -gt 0 ]; then
    tar -xf "$work"/qt6-base_*.debian.tar.* -C "$work/tree" "${debian_files[@]}"
fi
while read -r f; do
    [ -s "$work/tree/$f" ] || { echo "qt6-base $version has no $f" >&2; exit 1; }
done <<<"$wanted"
mkdir -p "$cache"
# Texts kept for another list or Qt version are not needed again.
find "$cache" -mindepth 1 -maxdepth 1 -name 'qt-licenses-*' -exec rm -rf {} +
mv "$work/tree" "$dir"
touch "$dir/.complete"
echo "$dir"
