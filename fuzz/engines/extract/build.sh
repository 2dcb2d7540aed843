#!/usr/bin/env bash
# Builds the extraction fuzzer (extraction, testing and the local-header
# scanner of the ZIP core) with clang's libFuzzer and sanitizers, and runs it
# when asked:
#   fuzz/engines/extract/build.sh                 build into build-fuzz/engines-extract/
#   fuzz/engines/extract/build.sh run [SECONDS]   build, then fuzz for SECONDS (600)
# Not part of ./test. Needs clang (Debian: clang, libclang-rt-dev), zlib and,
# for the seed archives, python3 and 7z.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
core="$root/zipcontrol/engines/core"
out="${FUZZ_OUT:-$root/build-fuzz/engines-extract}"
mkdir -p "$out/corpus" "$out/artifacts"

clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$core" -I"$root/zipcontrol" \
  "$here/fuzz_extract.cpp" "$core/ZipFormat.cpp" "$core/TempFiles.cpp" "$core/Extract.cpp" "$core/Listing.cpp" \
  -lz -lpthread -o "$out/fuzz_extract"
echo "built $out/fuzz_extract"

if [ "${1:-}" = run ]; then
  seconds="${2:-600}"
  # Seeds: stored, deflated, encrypted (with the default password), folders,
  # streamed entries with data descriptors, hostile names.
  python3 - "$out/corpus" <<'PY'
import io, os, sys, zipfile
out = sys.argv[1]
def save(name, build):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            build(z)
        open(path, "wb").write(buf.getvalue())
save("seed-stored", lambda z: (z.writestr("a.txt", "0123456789"), z.writestr("dir/", ""),
                               z.writestr("dir/b.txt", "b" * 100)))
save("seed-deflated", lambda z: z.writestr("c.txt", "c" * 1000 + "xyz" * 50, compress_type=zipfile.ZIP_DEFLATED))
def streamed(z):
    with z.open("s.txt", "w") as f:
        f.write(b"streamed " * 50)
save("seed-streamed", lambda z: (streamed(z), z.writestr("t.txt", "t")))
def zip64(z):
    z.comment = b"yorum"
    for name, data in (("z.txt", b"zip64 " * 40), ("sub/y.bin", bytes(range(256)))):
        with z.open(name, "w", force_zip64=True) as f:
            f.write(data)
save("seed-zip64", zip64)
save("seed-hostile", lambda z: (z.writestr("../up.txt", "u"), z.writestr("a/../../x", "x"), z.writestr("ok.txt", "o")))
PY
  if [ ! -e "$out/corpus/seed-encrypted" ]; then
    tmp="$(mktemp -d)"
    printf 'gizli veri %.0s' $(seq 1 40) > "$tmp/e.txt"
    (cd "$tmp" && 7z a -tzip -mem=ZipCrypto -pvemu4 "$out/corpus/seed-encrypted" e.txt >/dev/null)
    rm -rf "$tmp"
  fi
  cd "$out"
  ./fuzz_extract -max_total_time="$seconds" -timeout=10 -max_len=16384 -rss_limit_mb=2048 \
    -artifact_prefix="$out/artifacts/" -print_final_stats=1 corpus
fi
