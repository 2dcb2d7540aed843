#!/usr/bin/env bash
# Builds the Debian package velmora_<version>_<arch>.deb from a built tree,
# without building anything: the install rules copy the programs, the icon is
# rendered at the hicolor sizes, and the dependencies are read from the
# binaries (dpkg-shlibdeps), the dlopen'ed engines included.
#
#   packaging/build-deb.sh BUILD_DIR [OUTPUT_DIR]     (OUTPUT_DIR: BUILD_DIR)
#
# Needs dpkg-dev and librsvg2-bin. Prints the path of the package.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
out="${2:-$build}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

version="$(cat "$build/packaging/VERSION")"
# The changelog's newest entry names the version being packed.
logged="$(sed -n '1s/^velmora (\([^)]*\)).*/\1/p' "$here/changelog")"
if [ "$logged" != "$version" ]; then
  echo "build-deb.sh: packaging/changelog begins with $logged, the tree is $version;" >&2
  echo "add an entry for $version to packaging/changelog" >&2
  exit 1
fi
arch="$(dpkg --print-architecture)"
deb="$out/velmora_${version}_${arch}.deb"

work="$(mktemp -d "$out/.velmora-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
root="$work/root"
umask 022

DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null

icons="$root/usr/share/icons/hicolor"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$here/icons/velmora.svg" -o "$icons/${size}x${size}/apps/velmora.png"
done
gzip -9n "$root"/usr/share/man/man1/*.1

doc="$root/usr/share/doc/velmora"
mkdir -p "$doc"
cat > "$doc/copyright" <<'TEXT'
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: VELMORA

Files: *
Copyright: 2026 VELMORA developers
License: proprietary
 All rights reserved.
TEXT
gzip -9n < "$here/changelog" > "$doc/changelog.gz"

# Dependencies of every program and library, and of the two engine libraries
# that libqorazip.so carries as bytes and loads at run time.
mkdir -p "$work/debian"
: > "$work/debian/control"
elves=()
for f in "$root"/usr/lib/velmora/*; do
  [ -f "$f" ] && [ ! -L "$f" ] && elves+=("$f")
done
engines=("$build"/engines/*.qora)
shlibs="$(cd "$work" && dpkg-shlibdeps -O --ignore-missing-info -l"$root/usr/lib/velmora" \
          "${elves[@]}" "${engines[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
if [ -z "$shlibs" ]; then
  echo "build-deb.sh: dpkg-shlibdeps found no dependencies" >&2
  exit 1
fi

mkdir -p "$root/DEBIAN"
installed_size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
cat > "$root/DEBIAN/control" <<TEXT
Package: velmora
Version: $version
Architecture: $arch
Maintainer: VELMORA <destek@velmora.com.tr>
Installed-Size: $installed_size
Depends: $shlibs, qt6-qpa-plugins, qt6-translations-l10n
Section: misc
Priority: optional
Description: telephone directory of companies and persons (Turkish)
 VELMORA keeps companies and persons under categories of the user's own in
 encrypted database files (SQLCipher), searches them by the Turkish
 alphabet, edits, sorts and exports them to a spreadsheet. Its backup
 utility yedekle packs the whole program folder into password-protected
 ZIP archives and restores them.
 .
 The velmora command gives every user a program folder of their own
 (~/VELMORA): the programs beside the user's databases.
TEXT
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
find "$root" -type d -exec chmod 0755 {} +
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
