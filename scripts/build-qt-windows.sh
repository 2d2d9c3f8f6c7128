#!/usr/bin/env bash
# Builds Qt 6 base for 64-bit Windows with MinGW-w64 from Debian's own qt6-base
# source package: the host Qt's version, so the host's moc, rcc and uic serve the
# cross build. It builds once into a cache outside the work tree and is reused
# after that. Prints the Qt prefix on its last line.
#
# Usage: scripts/build-qt-windows.sh
#   KEYLOOM_CACHE  cache folder (default: $XDG_CACHE_HOME/keyloom or ~/.cache/keyloom)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

cache="${KEYLOOM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/keyloom}"
version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
[ -n "$version" ] || { echo "qt6-base-dev is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
upstream=${version%%+*}            # 6.4.2+dfsg-10 -> 6.4.2
# Raise this when the configuration below changes, so the cache is built again.
recipe=1
prefix="$cache/qt-$version-mingw64-r$recipe"
if [ -e "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# Two builds must not share the work folder.
mkdir -p "$cache"
exec 8>"$cache/qt-build.lock"
flock 8
if [ -e "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work="$cache/qt-work"
src_root="$work/src"
mkdir -p "$src_root"
src=$(find "$src_root" -mindepth 1 -maxdepth 1 -type d | head -n1)
if [ -z "$src" ] || [ ! -e "$src/.keyloom-patched" ]; then
    rm -rf "$src_root"
    mkdir -p "$src_root"
    bash "$here/scripts/deb-src.sh" "qt6-base=$version"
    echo "== fetching qt6-base $version source"
    (cd "$src_root" && apt-get source -qq "qt6-base=$version" >/dev/null)
    src=$(find "$src_root" -mindepth 1 -maxdepth 1 -type d | head -n1)
    # Qt 6.4.2 compiles the dynamic-GL branch of the windows platform plugin
    # even when OpenGL is off; guard it by OpenGL as well.
    sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(opengl) \&\& QT_CONFIG(dynamicgl)/' \
        "$src/src/plugins/platforms/windows/qwindowswindow.cpp"
    touch "$src/.keyloom-patched"
fi

build="$work/build"
if [ ! -e "$build/build.ninja" ]; then
    rm -rf "$build"
    echo "== configuring Qt for Windows (about 1.5 minutes)"
    start=$(date +%s)
    features=(
        # Only what Keyloom links: Core, Gui, Widgets, Test and the windows
        # platform plugin with the styles.
        -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF
        -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_dbus=OFF
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
        # Direct2D is off, and Qt 6.4.2 builds the DirectWrite 3 font database
        # only with it while the windows plugin still asks for it.
        -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
        # Debian's tarball leaves out wintab, which tablet events need.
        -DFEATURE_tabletevent=OFF
        # The bundled copies, never the host's Linux libraries.
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
        -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF
    )
    cmake -S "$src" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/qt-mingw-toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DBUILD_SHARED_LIBS=ON \
        "${features[@]}" >"$work/configure.log" 2>&1 ||
        { tail -n 60 "$work/configure.log" >&2; rm -f "$build/build.ninja"; exit 1; }
    echo "   configured in $(($(date +%s) - start)) s"
fi

echo "== building Qt for Windows (once; about 25-30 minutes on 2 cores)"
start=$(date +%s)
# Ninja's status line on one line of the log; the progress shows once a minute.
NINJA_STATUS="[%f/%t] " cmake --build "$build" >"$work/build.log" 2>&1 &
builder=$!
while kill -0 "$builder" 2>/dev/null; do
    sleep 60 &
    wait $! || true
    kill -0 "$builder" 2>/dev/null || break
    step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$work/build.log" | tail -n1 || true)
    echo "   Qt build: ${step:-starting} after $(($(date +%s) - start)) s"
done
if ! wait "$builder"; then
    grep -B2 -A20 -m1 'FAILED' "$work/build.log" >&2 || tail -n 60 "$work/build.log" >&2
    exit 1
fi
echo "   built in $(($(date +%s) - start)) s"

rm -rf "$prefix"
cmake --install "$build" >"$work/install.log" 2>&1 ||
    { tail -n 40 "$work/install.log" >&2; exit 1; }
# What Keyloom does not ship or link: keep the cache small. The DLLs go into
# the packages as they are here, so they are stripped here.
rm -rf "$prefix/doc" "$prefix/mkspecs/features/data/testserver"
find "$prefix/bin" "$prefix/plugins" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
touch "$prefix/.complete"
# The source and objects are not needed again.
rm -rf "$work"
echo "   Qt for Windows: $(du -sh "$prefix" | cut -f1) in $prefix"
echo "$prefix"
