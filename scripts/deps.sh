#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need. Does nothing when
# they are all present already.
set -euo pipefail
PKGS=(build-essential pkg-config cmake ninja-build ccache
      qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
      libqt6sql6-sqlite libsqlite3-dev sqlite3 libgtest-dev libgmock-dev libbenchmark-dev
      libxlsxwriter-dev libgif-dev fonts-liberation2 fonts-dejavu-core
      xvfb xauth imagemagick poppler-utils
      desktop-file-utils appstream libgtk-3-bin dpkg-dev lintian unzip)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q -o DPkg::Lock::Timeout=600 "${missing[@]}"
