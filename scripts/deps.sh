#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing, and
# configures and builds the tree in build/ (release). Sourced by ./run and ./test.
set -euo pipefail

VELMORA_PACKAGES=(
  g++ cmake make pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libsqlcipher-dev sqlcipher zlib1g-dev
  p7zip-full python3 python3-xlrd libspreadsheet-parseexcel-perl
  libgtest-dev locales
  dpkg-dev desktop-file-utils appstream librsvg2-bin file man-db
  libfreexl-dev python3-openpyxl libreoffice-calc-nogui
  postgresql libpq-dev
  fonts-dejavu-core poppler-utils python3-vobject
)

velmora_install_missing() {
  local missing=()
  for p in "${VELMORA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

velmora_build() {
  local root="$1"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" -j"$(nproc)"
}
