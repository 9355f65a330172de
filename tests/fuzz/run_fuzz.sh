#!/usr/bin/env bash
# Builds the fiscal parsers' fuzz target with clang (libFuzzer, ASan, UBSan) and
# runs it for a bounded time. Without clang the test is skipped (exit 77), so a
# machine without it never fails CI on that account.
set -euo pipefail
src="$1"; out="$2"; seconds="${3:-20}"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: fuzz run skipped" >&2
  exit 77
fi
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$src/src" "$src/tests/fuzz/hka_parsers_fuzz.cpp" "$src"/src/hka_protocol/*.cpp \
  -o "$out/hka_parsers_fuzz"
# Seeds: the command frames and an answer frame.
printf '\x02S1\x03\x61' > "$out/corpus/s1"
printf '\x05\x02125\n1501\x17\x0b\x05\x0224\n\x03\x3d' > "$out/corpus/report"
exec "$out/hka_parsers_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "$out/corpus"
