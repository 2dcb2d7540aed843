#!/usr/bin/env bash
# Builds the Debian package from the built tree (no compiling) and checks
# its control data and dependencies, its contents, the menu entry, the
# metadata, the icon, the manual pages, the binaries' library paths, and the
# packaged velmora command's first start against a temporary HOME.
#
#   package_test.sh BUILD_DEB_SCRIPT BUILD_DIR VERSION
set -euo pipefail
script="$1" build="$2" version="$3"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"; }

deb="$("$script" "$build" "$t/out")" || fail "build-deb.sh"
arch="$(dpkg --print-architecture)"
expect_eq "$deb" "$t/out/velmora_${version}_${arch}.deb" "package file"
[ -z "$(ls -A "$t/out" | grep -v '\.deb$')" ] || fail "build-deb.sh left files behind: $(ls -A "$t/out")"

# Control data. The dependencies come from the binaries: Qt, SQLCipher and
# zlib (the engines that libqorazip.so loads at run time), plus the Qt
# platform plugins and Qt's Turkish translations, which nothing links.
expect_eq "$(dpkg-deb -f "$deb" Package)" velmora "Package"
expect_eq "$(dpkg-deb -f "$deb" Version)" "$version" "Version"
expect_eq "$(dpkg-deb -f "$deb" Architecture)" "$arch" "Architecture"
depends="$(dpkg-deb -f "$deb" Depends)"
names="$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')"
for need in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 zlib1g qt6-qpa-plugins qt6-translations-l10n; do
  echo "$names" | grep -qx "$need" || fail "Depends lacks $need: $depends"
done
echo "$names" | grep -q '^libsqlcipher' || fail "Depends lacks SQLCipher: $depends"
for n in $names; do
  apt-cache show "$n" >/dev/null 2>&1 || dpkg-query -W "$n" >/dev/null 2>&1 || fail "no package named $n"
done

# Contents.
root="$t/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$t/control"
(cd "$root" && md5sum -c --quiet "$t/control/md5sums") || fail "md5sums"
lib="$root/usr/lib/velmora"
for f in velmora yedekle qorazip-run velmora-kur velmora-baslat; do
  [ -f "$lib/$f" ] && [ -x "$lib/$f" ] || fail "usr/lib/velmora/$f missing or not executable"
done
[ -f "$lib/libqorazip.so" ] || fail "usr/lib/velmora/libqorazip.so missing"
expect_eq "$(readlink "$root/usr/bin/velmora")" ../lib/velmora/velmora-baslat "usr/bin/velmora"
expect_eq "$(readlink "$root/usr/bin/velmora-kur")" ../lib/velmora/velmora-kur "usr/bin/velmora-kur"
expect_eq "$(readlink "$root/usr/bin/qorazip-run")" ../lib/velmora/qorazip-run "usr/bin/qorazip-run"
for f in "$lib"/*; do
  runpath="$(readelf -d "$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p; s/.*(RPATH).*\[\(.*\)\]/\1/p')"
  [ -z "$runpath" ] || [ "$runpath" = '$ORIGIN' ] || fail "$(basename "$f") has the library path $runpath"
  if ldd "$f" | grep -q 'not found'; then fail "$(basename "$f"): $(ldd "$f" | grep 'not found')"; fi
done

doc="$root/usr/share/doc/velmora"
[ -f "$doc/copyright" ] || fail "usr/share/doc/velmora/copyright missing"
zcat "$doc/changelog.gz" | head -1 | grep -q "^velmora ($version) " || fail "changelog does not begin with $version"
grep -q '^# VELMORA yönetici rehberi' "$doc/yonetici-rehberi.md" || fail "administrator's guide missing"

# Menu entry, metadata, icon, manual pages.
desktop="$root/usr/share/applications/org.velmora.velmora.desktop"
out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Exec=velmora' "$desktop" && grep -qx 'Icon=velmora' "$desktop" || fail "Exec or Icon of the menu entry"
# The window's class (velmora sets the application name VELMORA) ties it to
# its menu entry in docks and task bars.
grep -qx 'StartupWMClass=VELMORA' "$desktop" || fail "StartupWMClass of the menu entry"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.velmora.velmora.metainfo.xml" >"$t/as" 2>&1 \
  || fail "appstreamcli: $(cat "$t/as")"
grep -q 'pedantic\|warning\|error' "$t/as" && fail "appstreamcli: $(cat "$t/as")"
icons="$root/usr/share/icons/hicolor"
grep -q '<svg' "$icons/scalable/apps/velmora.svg" || fail "scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  file "$icons/${size}x${size}/apps/velmora.png" | grep -q "PNG image data, $size x $size" \
    || fail "icon at $size: $(file "$icons/${size}x${size}/apps/velmora.png")"
done
for page in velmora velmora-kur qorazip-run; do
  man="$root/usr/share/man/man1/$page.1.gz"
  [ -f "$man" ] || fail "manual page of $page"
  warnings="$(zcat "$man" | LC_ALL=C.UTF-8 groff -k -t -man -Tutf8 -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "manual page of $page: $warnings"
  lexgrog "$man" | grep -q "\"$page - " || fail "name line of the manual page of $page"
done

# The packaged command through its link on PATH: a first start lays out the
# folder with the packaged programs, and yedekle there finds its library.
home="$t/home"; mkdir "$home"
env -u VELMORA_KLASORU HOME="$home" QT_QPA_PLATFORM=offscreen "$root/usr/bin/velmora" --hazirla >/dev/null \
  || fail "first start of the packaged velmora"
for f in velmora yedekle libqorazip.so qorazip-run; do
  cmp -s "$lib/$f" "$home/VELMORA/$f" || fail "$f in the folder is not the packaged one"
done
[ -f "$home/VELMORA/firmalar.mdb" ] || fail "no database files after the first start"
"$home/VELMORA/yedekle" || fail "yedekle in the program folder does not start"

echo "package tests passed"
