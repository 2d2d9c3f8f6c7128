#!/usr/bin/env bash
# Installs the Debian packages Keyloom needs to build, run and test, and only
# those that are missing, so a machine that has them starts at once.
# Usage: scripts/deps.sh [--windows] [--fuzz] [extra-package ...]
#   --windows  also the MinGW-w64 cross compiler, 64-bit Wine and NSIS for the
#              windows preset (no i386 architecture needed)
#   --fuzz     also clang and its runtime libraries (libFuzzer, the sanitizers)
#              for the fuzz preset
set -euo pipefail

# qt6-l10n-tools and qt6-tools-dev build the window's Traditional Chinese catalogue;
# qt6-translations-l10n holds Qt's own zh_TW catalogue for its dialogs; go-md2man
# makes the manual pages. fonts-arphic-uming sets the handover sheet (PDF) in a
# face whose text comes back out of the PDF; poppler-utils' pdftotext checks it.
packages=(cmake ninja-build g++ qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n fonts-noto-cjk
          go-md2man fonts-arphic-uming poppler-utils)
if [ "${1:-}" = "--windows" ]; then
    shift
    # wine64 alone: its loader runs 64-bit programs; the `wine` package would only
    # add launcher scripts that ask for the 32-bit half.
    # dpkg-dev unpacks Qt's source package, nsis makes the installer, unzip and
    # bc serve the test of the packaged programs.
    packages+=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev nsis unzip bc)
fi
if [ "${1:-}" = "--fuzz" ]; then
    shift
    packages+=(clang libclang-rt-dev)
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
