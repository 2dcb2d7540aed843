#!/usr/bin/env bash
# Builds the listing fuzzer with clang's libFuzzer and sanitizers, and runs
# it when asked:
#   fuzz/engines/listing/build.sh                 build into build-fuzz/engines-listing/
#   fuzz/engines/listing/build.sh run [SECONDS]   build, then fuzz for SECONDS (600)
# Not part of ./test. Needs clang (Debian: clang, libclang-rt-dev) and, for
# the seed archives, python3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="${FUZZ_OUT:-$root/build-fuzz/engines-listing}"
mkdir -p "$out/corpus" "$out/artifacts"

clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/zipcontrol/engines" -I"$root/zipcontrol/engines/core" -I"$root/zipcontrol" \
  "$here/fuzz_listing.cpp" "$root/zipcontrol/engines/job/Listing.cpp" \
  "$root/zipcontrol/engines/core/Listing.cpp" "$root/zipcontrol/engines/core/ZipFormat.cpp" \
  -lz -o "$out/fuzz_listing"
echo "built $out/fuzz_listing"

if [ "${1:-}" = run ]; then
  seconds="${2:-600}"
  # Seeds: small archives with stored, deflated, folder and streamed entries.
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
save("seed-deflated", lambda z: z.writestr(zipfile.ZipInfo("c.txt", (2004, 3, 3, 14, 31, 7)), "c" * 1000,
                                           compress_type=zipfile.ZIP_DEFLATED))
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
PY
  cd "$out"
  ./fuzz_listing -max_total_time="$seconds" -timeout=5 -max_len=4096 \
    -artifact_prefix="$out/artifacts/" -print_final_stats=1 corpus
fi
