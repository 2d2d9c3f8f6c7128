#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, unpacks it into a scratch
# root, checks what it holds and what it depends on (manual pages, completion,
# AppStream data), checks that .SPD files open with keyloom.desktop once the
# package's MIME type and desktop entry are in the system's databases, starts the
# packaged keyloom under Xvfb, and installs the build into a scratch prefix as a
# packager would.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh dpkg-dev file xvfb xauth xdotool lintian appstream man-db \
    shared-mime-info desktop-file-utils xdg-utils libglib2.0-bin
cmake --preset default >/dev/null
cmake --build --preset default
(cd build/default && cpack -G DEB >/dev/null)
deb=$(ls build/default/keyloom_*_amd64.deb | head -n 1)

root=$(mktemp -d)
stage=$(mktemp -d)
trap 'rm -rf "$root" "$stage"' EXIT

echo "-- lintian"
# Every error and warning fails; overrides, if ever needed, say why beside them.
status=0
lintian --fail-on error,warning "$deb" >"$stage/lintian.txt" 2>&1 || status=$?
grep -v '^running with root privileges' "$stage/lintian.txt" || true
[ "$status" -eq 0 ] || { echo "lintian finds errors or warnings in $deb" >&2; exit 1; }
dpkg-deb -x "$deb" "$root"
for f in usr/bin/keyloom usr/bin/keyloom-cli usr/bin/keyloom-panel \
         usr/share/applications/keyloom.desktop usr/share/icons/hicolor/scalable/apps/keyloom.svg \
         usr/share/mime/packages/keyloom.xml \
         usr/share/doc/keyloom/README.Debian usr/share/doc/keyloom/copyright \
         usr/share/doc/keyloom/changelog.gz usr/share/metainfo/io.tevrano.Keyloom.metainfo.xml \
         usr/share/bash-completion/completions/keyloom-cli usr/share/zsh/vendor-completions/_keyloom-cli \
         usr/share/man/man1/keyloom.1.gz usr/share/man/man1/keyloom-cli.1.gz \
         usr/share/man/man1/keyloom-panel.1.gz; do
    [ -e "$root/$f" ] || { echo "package lacks $f" >&2; exit 1; }
done
cli="$root/usr/bin/keyloom-cli"

echo "-- AppStream"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.tevrano.Keyloom.metainfo.xml"
# The whole tree: the desktop entry the metainfo launches must be there too.
appstreamcli validate-tree --no-net "$root"

echo "-- .SPD files open with Keyloom"
desktop-file-validate "$root/usr/share/applications/keyloom.desktop"
grep -qx 'Exec=keyloom %f' "$root/usr/share/applications/keyloom.desktop" ||
    { echo "the desktop entry does not pass the file to keyloom" >&2; exit 1; }
# On installation Debian's triggers (shared-mime-info, desktop-file-utils) add the
# package's type and entry to the system's databases. The same tools build them
# here in a scratch data folder, beside the system's own types (Speedo fonts also
# end in .spd), and xdg-mime and gio answer from there as on an installed system.
data="$stage/xdg"
mkdir -p "$data/mime/packages" "$data/applications" "$stage/xdg-home" "$stage/xdg-config"
cp "$root/usr/share/mime/packages/keyloom.xml" "$data/mime/packages/"
cp "$root/usr/share/applications/keyloom.desktop" "$data/applications/"
xdg() {
    env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_DIRS="$data:/usr/share" \
        XDG_DATA_HOME="$stage/xdg-home" XDG_CONFIG_HOME="$stage/xdg-config" \
        XDG_CONFIG_DIRS="$stage/xdg-config" "$@"
}
xdg update-mime-database "$data/mime"
xdg update-desktop-database "$data/applications"
head -c 512 /dev/urandom >"$stage/room7.SPD"
cp "$stage/room7.SPD" "$stage/room8.spd"
for f in room7.SPD room8.spd; do
    type=$(xdg gio info -a standard::content-type "$stage/$f" | awk '/content-type/ { print $2 }')
    [ "$type" = application/x-keyloom-spd ] || { echo "$f is $type, not application/x-keyloom-spd" >&2; exit 1; }
done
default=$(xdg xdg-mime query default application/x-keyloom-spd)
[ "$default" = keyloom.desktop ] ||
    { echo "xdg-mime names '$default' for application/x-keyloom-spd, not keyloom.desktop" >&2; exit 1; }
echo "   room7.SPD and room8.spd are application/x-keyloom-spd; xdg-mime query default: $default"

echo "-- manual pages"
for page in keyloom keyloom-cli keyloom-panel; do
    LANG=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" \
        >"$stage/$page.txt" 2>"$stage/$page.err"
    if [ -s "$stage/$page.err" ] || ! grep -q '^NAME' "$stage/$page.txt"; then
        echo "man -l $page.1.gz does not render cleanly:" >&2; cat "$stage/$page.err" >&2; exit 1
    fi
    echo "   $page(1): $(wc -l <"$stage/$page.txt") lines"
done
# keyloom-cli's page answers what its help answers: every command and every
# option of each command's help is on it.
commands=$("$cli" --help | awk -f packaging/man/help-to-markdown.awk -v mode=commands)
[ -n "$commands" ] || { echo "no commands found in keyloom-cli --help" >&2; exit 1; }
for command in $commands; do
    grep -q "^   keyloom-cli $command\$" "$stage/keyloom-cli.txt" ||
        { echo "keyloom-cli(1) lacks the command $command" >&2; exit 1; }
    for option in $("$cli" "$command" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
        grep -q -- "$option" "$stage/keyloom-cli.txt" ||
            { echo "keyloom-cli(1) lacks $command $option" >&2; exit 1; }
    done
done
for option in $("$root/usr/bin/keyloom-panel" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    grep -q -- "$option" "$stage/keyloom-panel.txt" || { echo "keyloom-panel(1) lacks $option" >&2; exit 1; }
done

echo "-- bash completion"
mkdir "$stage/files" "$stage/files/site" && touch "$stage/files/room12.SPD" "$stage/files/notes.txt"
(cd "$stage/files" && PATH="$root/usr/bin:$PATH" bash -c '
    source "$1"
    failed=0
    while IFS="|" read -r line expected; do
        read -r -a COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _keyloom_cli
        got="${COMPREPLY[*]}"
        if [[ " $got " != *" $expected "* ]]; then
            echo "   "$line" completes to "$got", lacking "$expected"" >&2; failed=1
        fi
    done <<<"keyloom-cli wr|write
keyloom-cli |ports read write show diff set new
keyloom-cli write --v|--verbose --verify
keyloom-cli read --o|--output
keyloom-cli write --port COM4|COM4 COM40
keyloom-cli show |room12.SPD site/"
    [[ $(COMP_WORDS=(keyloom-cli show n); COMP_CWORD=2; _keyloom_cli; echo "${COMPREPLY[*]}") == "" ]] ||
        { echo "   show offers a file that is no .SPD" >&2; failed=1; }
    exit $failed
' _ "$root/usr/share/bash-completion/completions/keyloom-cli")
echo "   keyloom-cli wr<Tab> is write; options, ports and .SPD files complete"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6gui6 fonts-noto-cjk fonts-arphic-uming; do
    grep -q "$d" <<<"$depends" || { echo "package does not depend on $d: $depends" >&2; exit 1; }
done
"$root/usr/bin/keyloom-cli" --version

# The packaged window must come up with the file it was given and stay up; a
# second start with another file hands it to that window and ends. A home of
# its own, so no Keyloom of the user's takes the file.
export XDG_CONFIG_HOME="$root/config"
mkdir -p "$stage/home"
HOME="$stage/home" xvfb-run -a bash -c '
    shown() { # waits for a visible window titled exactly $1
        for _ in $(seq 100); do
            xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
            sleep 0.1
        done
        echo "no window titled \"$1\"" >&2
        return 1
    }
    "$1/usr/bin/keyloom" "$2/room7.SPD" & pid=$!
    shown "Farrowlink - room7.SPD" || { kill $pid; exit 1; }
    sleep 1
    kill -0 $pid || { echo "keyloom died" >&2; exit 1; }
    timeout 60 "$1/usr/bin/keyloom" "$2/room8.spd" ||
        { echo "the second start did not hand its file over and end" >&2; kill $pid; exit 1; }
    shown "Farrowlink - room8.spd" || { kill $pid; exit 1; }
    windows=$(xdotool search --onlyvisible --name "^(Keyloom|Farrowlink)" | wc -l)
    [ "$windows" -eq 1 ] || { echo "$windows Keyloom windows" >&2; kill $pid; exit 1; }
    kill $pid
    wait $pid || true
' _ "$root" "$stage"
echo "   keyloom room7.SPD shows it; keyloom room8.spd then hands it to that window and ends"
echo "-- cmake --install into a scratch prefix"
DESTDIR="$stage/destdir" cmake --install build/default --prefix /opt/keyloom >/dev/null
outside=$(cd "$stage/destdir" && find . ! -type d | grep -v '^\./opt/keyloom/' || true)
[ -z "$outside" ] || { echo "installed outside the prefix: $outside" >&2; exit 1; }
for f in bin/keyloom bin/keyloom-cli bin/keyloom-panel share/man/man1/keyloom-cli.1.gz \
         share/mime/packages/keyloom.xml \
         share/doc/keyloom/copyright share/metainfo/io.tevrano.Keyloom.metainfo.xml \
         share/applications/keyloom.desktop share/bash-completion/completions/keyloom-cli; do
    [ -e "$stage/destdir/opt/keyloom/$f" ] || { echo "cmake --install lacks $f" >&2; exit 1; }
done
(cd "$stage/destdir/opt/keyloom" && find . ! -type d -printf '   %P (%s bytes)\n' | sort)

echo "package OK: $deb ($(du -h "$deb" | cut -f1)), Depends: $depends"
