#!/usr/bin/env bash
# Fuzzes each archive reader for a bounded time (FUZZ_SECONDS, 20 by default) with libFuzzer, starting from
# the files of a sample experiment that the library writes.
set -euo pipefail
BUILD_DIR="${BUILD_DIR:-build/default}"
FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
fuzz_dir="build/archive-fuzz"
cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DNX_BUILD_FUZZ=ON -DNX_BUILD_VIEWER=OFF > "$fuzz_dir.log" 2>&1 ||
    { cat "$fuzz_dir.log"; exit 1; }
cmake --build "$fuzz_dir" --target Fuzzdbf Fuzztexttable Fuzzeventline > "$fuzz_dir.log" 2>&1 ||
    { cat "$fuzz_dir.log"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/archive" "$work/dbf" "$work/texttable" "$work/eventline"
"$BUILD_DIR/tests/recording/recording_sample_archive" "$work/archive"
experiment="$(dirname "$(find "$work/archive" -name DataChannel1.txt)")"
cp "$work/archive/Contents.dbf" "$work/dbf/"
{ cat "$experiment/DataChannel1.sch"; printf '\0'; cat "$experiment/DataChannel1.txt"; } > "$work/texttable/seed"
cp "$experiment/DataSob1.txt" "$work/eventline/seed"
printf '5-Pause (0.0004)\r\n12,35\n1,23E3\n\xcf\xf0\xee\xe1\xe0' > "$work/eventline/more"

for pair in Fuzzdbf:dbf Fuzztexttable:texttable Fuzzeventline:eventline; do
    target="${pair%%:*}"
    corpus="$work/${pair#*:}"
    echo "fuzzing $target for ${FUZZ_SECONDS} s"
    "$fuzz_dir/tests/archive/$target" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 "$corpus" > "$work/$target.log" 2>&1 || { tail -n 60 "$work/$target.log"; exit 1; }
    grep -E '^stat::number_of_executed_units' "$work/$target.log" || true
done
