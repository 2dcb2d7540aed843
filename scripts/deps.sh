#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing, and
# configures and builds the tree in build/ (release) or, for the test build that
# catches memory faults, in build-sanitize/. Sourced by ./run and ./test.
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

# AddressSanitizer and UndefinedBehaviorSanitizer at -O1 with assertions on
# (Debug: no NDEBUG, no QT_NO_DEBUG), in a folder of its own so that both
# builds keep their objects (and ccache its entries) side by side.
velmora_build_sanitize() {
  local root="$1"
  cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
    "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" >/dev/null
  cmake --build "$root/build-sanitize" -j"$(nproc)"
}

# The sanitizers' settings for a run of the sanitizer build; the programs the
# tests start inherit them. Every finding ends the process with a failure.
velmora_sanitizer_env() {
  local root="$1"
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_odr_violation=0:allocator_may_return_null=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
}
