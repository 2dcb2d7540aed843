#!/usr/bin/env bash
# Builds the option-string fuzzer with clang's libFuzzer and sanitizers, and
# runs it when asked:
#   fuzz/protocol/build.sh                 build into build-fuzz/protocol/
#   fuzz/protocol/build.sh run [SECONDS]   build, then fuzz for SECONDS (600)
# Not part of ./test. Needs clang (Debian: clang, libclang-rt-dev).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${FUZZ_OUT:-$root/build-fuzz/protocol}"
mkdir -p "$out/corpus" "$out/artifacts"

clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/zipcontrol/protocol" -I"$root/zipcontrol" \
  "$here/fuzz_options.cpp" "$root/zipcontrol/protocol/Protocol.cpp" \
  -ldl -o "$out/fuzz_options"
echo "built $out/fuzz_options"

if [ "${1:-}" = run ]; then
  seconds="${2:-600}"
  cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
  cd "$out"
  ./fuzz_options -max_total_time="$seconds" -timeout=5 -max_len=1100 \
    -dict="$here/options.dict" -artifact_prefix="$out/artifacts/" \
    -print_final_stats=1 corpus
fi
