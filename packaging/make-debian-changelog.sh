#!/bin/sh
# Makes the package's changelog.gz from CHANGELOG.md (see debian-changelog.awk).
# The entry for what is unreleased is dated SOURCE_DATE_EPOCH when set, else now.
# Usage: make-debian-changelog.sh CHANGELOG.md OUT VERSION MAINTAINER
set -eu
changelog=$1 out=$2 version=$3 maintainer=$4
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    now=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
else
    now=$(LC_ALL=C date -u -R)
fi
awk -v package=keyloom -v maintainer="$maintainer" -v unreleased_version="$version+unreleased" \
    -v now="$now" -f "$(dirname "$0")/debian-changelog.awk" "$changelog" | gzip -9n >"$out"
