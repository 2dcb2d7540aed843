#!/usr/bin/env bash
# The velmora command against a temporary HOME and a temporary installation
# (the built programs, with a stand-in velmora that records how it was
# started): the first start, the programs of the folder at work (an
# unattended backup), later starts and upgrades that leave the user's files
# alone, another folder, and first starts that fail.
#
#   launcher_test.sh LAUNCHER PROGRAM_DIR VELMORA_KUR VERSION
set -euo pipefail
launcher="$1" programs="$2" kur="$3" version="$4"
t="$(mktemp -d)"
trap 'chmod -R u+rwx "$t" 2>/dev/null || true; rm -rf "$t"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"; }
mode() { stat -c %a "$1"; }
# Contents, mode and time of every file below a folder, but for the names
# that follow the folder.
snapshot() {
  local dir="$1"; shift
  local skip=()
  for n in "$@"; do skip+=(! -name "$n"); done
  (cd "$dir" && find . -type f "${skip[@]}" -printf '%p %m %T@\n' | sort \
     && find . -type f "${skip[@]}" -print0 | sort -z | xargs -0 sha256sum)
}

# The installation.
inst="$t/inst"
mkdir "$inst"
cp "$launcher" "$inst/velmora-baslat"
cp "$kur" "$inst/velmora-kur"
for f in yedekle libqorazip.so qorazip-run; do cp "$programs/$f" "$inst/$f"; done
cat > "$inst/velmora" <<'SCRIPT'
#!/bin/sh
printf '%s\n%s\n%s\n' "$0" "$(pwd)" "$#" > "$VELMORA_TEST_LOG"
SCRIPT
chmod 755 "$inst/velmora"

velmora() {   # HOME, then the command's arguments
  local home="$1"; shift
  env -u VELMORA_KLASORU HOME="$home" VELMORA_TEST_LOG="$t/log" QT_QPA_PLATFORM=offscreen \
      "$inst/velmora-baslat" "$@"
}

# --- First start: the folder is laid out and velmora runs from it.
home="$t/home"; mkdir "$home"
velmora "$home" || fail "first start exited with $?"
F="$home/VELMORA"
expect_eq "$(cat "$t/log")" "$F/velmora
$F
0" "the started program, its folder and argument count"
expect_eq "$(ls -A "$home")" "VELMORA" "the home folder after the first start"
expect_eq "$(mode "$F")" 700 "mode of the program folder"
for f in velmora yedekle libqorazip.so qorazip-run; do
  cmp -s "$inst/$f" "$F/$f" || fail "$f is not the installed one"
  expect_eq "$(mode "$F/$f")" 755 "mode of $f"
done
for f in firmalar.mdb parola.mdb meltrabulten.mdb; do
  expect_eq "$(mode "$F/$f")" 600 "mode of $f"
done
sqlcipher "$F/parola.mdb" "PRAGMA key='4710265839'; select parola from parola;" | grep -qx 750913 \
  || fail "parola.mdb does not hold the first password"
expect_eq "$(cat "$F/.velmora-surum")" "$version" "version of the folder's programs"

# --- The folder's own programs at work: yedekle finds libqorazip.so beside
# it, an unattended backup packs the folder, and the archive gives the files
# back with their modes.
mkdir "$t/yedek" "$t/tmp"
printf '"%s"\r\n' "$t/yedek" > "$F/yedekleme.dat"
(cd "$F" && env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$t/tmp" QT_QPA_PLATFORM=offscreen \
   ./yedekle 4710265839 OtoYedekAl) || fail "unattended backup in the program folder"
archive="$(find "$t/yedek" -name '*.vmd')"
[ -n "$archive" ] && [ "$(echo "$archive" | wc -l)" -eq 1 ] || fail "one archive expected, got: $archive"
TMPDIR="$t/tmp" QT_QPA_PLATFORM=offscreen "$F/qorazip-run" uncompress \
  "<zipfile=$archive><files-selection=*.*><destination-path=$t/geri/><password=6054917328>" >/dev/null \
  || fail "extracting the backup"
for f in firmalar.mdb parola.mdb meltrabulten.mdb; do
  expect_eq "$(mode "$t/geri/$f")" 600 "mode of $f restored from the backup"
done
expect_eq "$(mode "$t/geri/velmora")" 755 "mode of velmora restored from the backup"

# --- Later starts: data of the user's own in the folder.
"$kur" --ornek-veri 3 "$F" >/dev/null
printf '"01.02.2026","09:05:03","%s"\r\n' "$archive" > "$F/yedekleme.lst"
echo "notlar" > "$F/notlar.txt"
user_files() { snapshot "$F" velmora yedekle libqorazip.so qorazip-run .velmora-surum; }
before="$(user_files)"
whole="$(snapshot "$F")"

# Same version: nothing at all changes.
out="$(velmora "$home" --hazirla)" || fail "--hazirla on the same version"
expect_eq "$out" "Program klasörü: $F" "--hazirla output"
expect_eq "$(snapshot "$F")" "$whole" "the folder after a start of the same version"

# A newer installation: the programs and the version change, nothing else.
echo 0.9 > "$F/.velmora-surum"
for f in velmora yedekle libqorazip.so qorazip-run; do echo eski > "$F/$f"; done
velmora "$home" --hazirla >/dev/null || fail "upgrade"
for f in velmora yedekle libqorazip.so qorazip-run; do
  cmp -s "$inst/$f" "$F/$f" || fail "$f was not upgraded"
  expect_eq "$(mode "$F/$f")" 755 "mode of the upgraded $f"
done
expect_eq "$(cat "$F/.velmora-surum")" "$version" "version after the upgrade"
expect_eq "$(user_files)" "$before" "databases, lists and other files after the upgrade"
[ -z "$(find "$F" -name '*.yeni-*')" ] || fail "temporary files left after the upgrade"

# What an interrupted start left behind goes once it is an hour old.
touch -d '2 hours ago' "$t/stamp-old"
mkdir "$home/.VELMORA.kuruluyor-eski1" && touch "$home/.VELMORA.kuruluyor-eski1/velmora"
touch -r "$t/stamp-old" "$home/.VELMORA.kuruluyor-eski1"
mkdir "$home/.VELMORA.kuruluyor-taze1"
echo x > "$F/.yedekle.yeni-eski12" && touch -r "$t/stamp-old" "$F/.yedekle.yeni-eski12"
echo x > "$F/.yedekle.yeni-taze12"
rm -rf "$t/bos-ev" && mkdir "$t/bos-ev" && cp -a "$home/.VELMORA.kuruluyor-"* "$t/bos-ev/"
velmora "$home" --hazirla >/dev/null || fail "start with leftovers in the folder"
expect_eq "$(ls -A "$F" | grep yeni)" ".yedekle.yeni-taze12" "leftovers in the program folder"
rm "$F/.yedekle.yeni-taze12"
velmora "$t/bos-ev" --hazirla >/dev/null || fail "first start with leftovers beside the folder"
expect_eq "$(ls -A "$t/bos-ev")" ".VELMORA.kuruluyor-taze1
VELMORA" "leftovers beside the program folder"
expect_eq "$(user_files)" "$before" "user's files after removing leftovers"

# An older installation never replaces newer programs; a missing program is
# brought back.
echo 99.0 > "$F/.velmora-surum"
echo yeni > "$F/velmora"
rm "$F/qorazip-run"
velmora "$home" --hazirla >/dev/null || fail "start of an older installation"
expect_eq "$(cat "$F/velmora")" yeni "velmora after a start of an older installation"
expect_eq "$(cat "$F/.velmora-surum")" 99.0 "version after a start of an older installation"
cmp -s "$inst/qorazip-run" "$F/qorazip-run" || fail "missing qorazip-run not brought back"
expect_eq "$(user_files)" "$before" "user's files after a start of an older installation"

# --- Another folder: VELMORA_KLASORU, --klasor over it, an empty folder
# filled in place with its own mode.
home2="$t/home2"; mkdir "$home2"
env HOME="$home2" VELMORA_KLASORU="$t/ofis/ortak" QT_QPA_PLATFORM=offscreen \
  "$inst/velmora-baslat" --hazirla >/dev/null || fail "VELMORA_KLASORU"
[ -f "$t/ofis/ortak/velmora" ] && [ -f "$t/ofis/ortak/firmalar.mdb" ] || fail "VELMORA_KLASORU not laid out"
env HOME="$home2" VELMORA_KLASORU="$t/ofis/ortak2" QT_QPA_PLATFORM=offscreen \
  "$inst/velmora-baslat" --klasor "$t/diger" --hazirla >/dev/null || fail "--klasor"
[ -f "$t/diger/parola.mdb" ] && [ ! -e "$t/ofis/ortak2" ] || fail "--klasor does not win over VELMORA_KLASORU"
mkdir -m 750 "$t/bos"
velmora "$home2" --klasor "$t/bos" --hazirla >/dev/null || fail "empty folder"
[ -f "$t/bos/meltrabulten.mdb" ] || fail "empty folder not filled"
expect_eq "$(mode "$t/bos")" 750 "mode of a folder that existed before"
expect_eq "$(ls -A "$home2")" "" "the home folder when another folder is used"

# --- First starts that fail leave nothing behind and say why.
refused() {   # expected words, HOME, arguments...
  local words="$1" home="$2"; shift 2
  local rc=0
  velmora "$home" "$@" 2> "$t/err" >/dev/null || rc=$?
  [ "$rc" -eq 1 ] || fail "expected exit status 1 for '$words', got $rc"
  grep -qF "$words" "$t/err" || fail "message '$words' not given: $(cat "$t/err")"
}
echo dosya > "$t/dosya"
refused "PROGRAM KLASÖRÜ OLUŞTURULAMADI: $t/dosya/VELMORA" "$t/dosya"
refused "YOLUN BİR PARÇASI KLASÖR DEĞİL." "$t/dosya"
if [ "$(id -u)" -ne 0 ]; then
  mkdir -m 500 "$t/kilitli"
  refused "ERİŞİM İZNİ YOK." "$t/kilitli"
  expect_eq "$(ls -A "$t/kilitli")" "" "a home that cannot be written"
fi
home3="$t/home3"; mkdir "$home3" "$home3/VELMORA"; echo belge > "$home3/VELMORA/belge.txt"
refused "KLASÖR BOŞ DEĞİL VE İÇİNDE VELMORA YOK." "$home3"
expect_eq "$(ls -A "$home3/VELMORA")" "belge.txt" "a foreign folder after a refused start"
refused "BU, PROGRAMLARIN KURULU OLDUĞU KLASÖR." "$home3" --klasor "$inst"
[ ! -e "$inst/.velmora-surum" ] || fail "the installation was taken for a program folder"

# velmora-kur failing (as on a full disk) after the programs were copied.
cp "$inst/velmora-kur" "$t/kur-gercek"
cat > "$inst/velmora-kur" <<'SCRIPT'
#!/bin/sh
echo "VERİTABANI DOSYALARI OLUŞTURULAMADI: database or disk is full" >&2
exit 1
SCRIPT
home4="$t/home4"; mkdir "$home4"
refused "PROGRAM KLASÖRÜ OLUŞTURULAMADI: $home4/VELMORA" "$home4"
refused "database or disk is full" "$home4"
expect_eq "$(ls -A "$home4")" "" "the home folder after a failed first start"
mkdir "$t/bos2"
refused "database or disk is full" "$home4" --klasor "$t/bos2"
expect_eq "$(ls -A "$t/bos2")" "" "an empty folder after a failed first start"
cp "$t/kur-gercek" "$inst/velmora-kur"

# An incomplete installation.
rm "$inst/libqorazip.so"
refused "KURULUM EKSİK: $inst/libqorazip.so" "$home4"
expect_eq "$(ls -A "$home4")" "" "the home folder with an incomplete installation"

echo "launcher tests passed"
