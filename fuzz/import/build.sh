#!/usr/bin/env bash
# Builds one of the import's fuzzers (csv, vcard or xlsx) with clang's
# libFuzzer and sanitizers, and runs it when asked:
#   fuzz/import/build.sh csv                  build into build-fuzz/import-csv/
#   fuzz/import/build.sh csv run [SECONDS]    build, then fuzz for SECONDS (600)
# Not part of ./test. Needs clang (Debian: clang, libclang-rt-dev), Qt 6
# Core and, for the seed files, python3 with openpyxl.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
reader="${1:?csv, vcard or xlsx}"
case "$reader" in
  csv | vcard | xlsx) ;;
  *) echo "unknown reader: $reader" >&2; exit 2 ;;
esac
out="${FUZZ_OUT:-$root/build-fuzz/import-$reader}"
mkdir -p "$out/corpus" "$out/artifacts"
dir="$root/directory"
eng="$root/zipcontrol/engines"

# The readers, the layout of their rows and what those need; the importer's
# store side is not linked (the fuzzer never writes). The shared objects are
# compiled once for the three fuzzers, again when a source or header changes.
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fPIC
       -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$dir" -I"$dir/import" -I"$eng/core" -I"$eng" -I"$root/zipcontrol" -I"$root/common"
       $(pkg-config --cflags Qt6Core))
objs="${FUZZ_OUT:-$root/build-fuzz}/import-objects"
[ -n "${FUZZ_OUT:-}" ] && objs="$FUZZ_OUT/objects"
mkdir -p "$objs"
objects=()
for src in "$dir"/import/{Csv,VCard,Columns,Spreadsheet,Xlsx,ZipParts,Layout}.cpp \
           "$dir"/store/{Turkish,RecordKind}.cpp "$eng/core/ZipFormat.cpp"; do
  obj="$objs/$(basename "$src" .cpp).o"
  if [ ! -f "$obj" ] || [ -n "$(find "$src" "$dir/import" "$dir/store" -newer "$obj" -name '*.[ch]*' | head -1)" ]; then
    clang++ "${flags[@]}" -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done
clang++ "${flags[@]}" -fsanitize=fuzzer -DREADER_"${reader^^}" "$here/fuzz_import.cpp" \
  "${objects[@]}" $(pkg-config --libs Qt6Core) -lz -o "$out/fuzz_import_$reader"
echo "built $out/fuzz_import_$reader"

if [ "${2:-}" = run ]; then
  seconds="${3:-600}"
  # Debian's Python has openpyxl; the first python3 on the path may not.
  py=python3; [ -x /usr/bin/python3 ] && py=/usr/bin/python3
  "$py" - "$out/corpus" "$reader" <<'PY'
import io, os, sys
out, reader = sys.argv[1], sys.argv[2]
def save(name, data):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        open(path, "wb").write(data)
if reader == "csv":
    save("seed-office", "Adı Soyadı;Tel No;GSM No;İl\nAyşe Yılmaz;0212 1;0532 2;İstanbul\n".encode("cp1254"))
    save("seed-quoted", b'sep=,\nFirst Name,Last Name,"Home Phone"\n"A ""b""",C,"1\n2"\n')
    save("seed-webmail", "Name,Phone 1 - Type,Phone 1 - Value,Group Membership\nX,Mobile,1 ::: 2,* a ::: b\n".encode("utf-16"))
elif reader == "vcard":
    save("seed-21", b"BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=87a;A\nTEL;CELL:1\nEND:VCARD\n")
    save("seed-40", b'BEGIN:VCARD\nVERSION:4.0\nFN:A B\nADR;LABEL="No:1";TYPE=work:;;S;C;R;1;T\nCATEGORIES:x,y\nEMAIL:a@b\nEMAIL:c@d\nEND:VCARD\n')
else:
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(["Liste"])
    ws.append(["Firma", "Kategori", "Posta Kodu"])
    ws.append(["A", "x", 6420])
    ws.cell(3, 3).number_format = "00000"
    ws.merge_cells("B3:B4")
    ws.append(["B", None, "=A4"])
    buf = io.BytesIO()
    wb.save(buf)
    save("seed-openpyxl", buf.getvalue())
PY
  cd "$out"
  nice -n 19 ./"fuzz_import_$reader" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$out/artifacts/" -print_final_stats=1 corpus
fi
