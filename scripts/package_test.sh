#!/usr/bin/env bash
# Builds the Debian package from a configured and built build folder, checks it with lintian
# (no errors), checks its desktop entry and AppStream metadata, installs it (on the machine when run as root, else into a throw-away
# root), starts the installed program from its desktop entry under Xvfb, checks that it created
# its store in the user's data folder, and removes the package again.
# Usage: package_test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
installed_pkg=0
# The merilo processes started by this test: those that run with the test's home folder.
ours() {
  for pid in $(pgrep -x merilo || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$work/home" && echo "$pid"
  done
  return 0
}
cleanup() {
  kill $(ours) 2>/dev/null || true
  if [ "$installed_pkg" = 1 ]; then dpkg -r merilo >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null) || fail "cpack could not build the package"
deb=$(ls "$work"/pkg/merilo_*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for lib in libqt6widgets6 libqt6svg6 libsqlite3 libgif; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

# Debian's package checker: no errors (warnings and notes are shown, they do not fail).
maintainer=$(dpkg-deb -f "$deb" Maintainer)
echo "maintainer: $maintainer"
lintian --fail-on error "$deb" || fail "lintian reports errors"

mkdir -p "$work/fsroot"
dpkg-deb -x "$deb" "$work/fsroot"
for f in usr/bin/merilo usr/share/applications/de.merilo.Merilo.desktop \
         usr/share/metainfo/de.merilo.Merilo.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/merilo.svg \
         usr/share/icons/hicolor/48x48/apps/merilo.png usr/share/icons/hicolor/256x256/apps/merilo.png; do
  [ -e "$work/fsroot/$f" ] || fail "package lacks /$f"
done
desktop-file-validate "$work/fsroot/usr/share/applications/de.merilo.Merilo.desktop" \
  || fail "desktop entry does not validate"
appstreamcli validate --no-net --explain "$work/fsroot/usr/share/metainfo/de.merilo.Merilo.metainfo.xml" \
  || fail "AppStream metadata does not validate"

prefix="$work/fsroot/usr"
if [ "$(id -u)" = 0 ]; then
  dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
  installed_pkg=1
  prefix=/usr
  [ -x /usr/bin/merilo ] || fail "dpkg -i did not install /usr/bin/merilo"
fi

# A fresh user: its own home and XDG folders, nothing inherited that moves the data folder.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_DIRS="$prefix/share:/usr/share"
export PATH="$prefix/bin:$PATH"
unset Orvanta_Doc Orvanta_Dat QT_QPA_PLATFORM
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
store="$XDG_DATA_HOME/Merilo/info.mdb"

# The launch runs in a script of its own under xvfb-run (whose shell does not pass functions on).
declare -f ours >"$work/launch.sh"
cat >>"$work/launch.sh" <<'LAUNCH'
gtk-launch de.merilo.Merilo >/dev/null 2>&1 || exit 3
for i in $(seq 1 300); do
  if [ -s "$store" ] && [ -n "$(ours)" ]; then sleep 0.5; kill $(ours); exit 0; fi
  sleep 0.1
done
exit 4
LAUNCH
export work store
xvfb-run -a bash "$work/launch.sh" || fail "the program started from its desktop entry did not create $store"
head -c 16 "$store" | grep -q "SQLite format 3" || fail "$store is not a database"
[ ! -e "$prefix/bin/data" ] || fail "the installed program wrote beside itself"
echo "store created in the user's data folder: ${store#$HOME/}"

if [ "$installed_pkg" = 1 ]; then
  dpkg -r merilo >/dev/null || fail "dpkg -r failed"
  installed_pkg=0
  [ ! -e /usr/bin/merilo ] || fail "dpkg -r left /usr/bin/merilo"
  [ ! -e /usr/share/applications/de.merilo.Merilo.desktop ] || fail "dpkg -r left the desktop entry"
  echo "installed with dpkg -i and removed with dpkg -r"
fi
echo "package test passed"
