#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while (seconds: $1, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
out=build-fuzz
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)

# target name, then its sources; seed corpus folder in tests/fuzz/corpus/NAME when present
targets=(
  "recording_reader_fuzz tests/fuzz/recording_reader_fuzz.cpp core/download/recording_reader.cpp core/download/wav_writer.cpp core/download/folder_listing.cpp core/download/name_order.cpp"
  "profile_fuzz tests/fuzz/profile_fuzz.cpp core/settings/private_profile.cpp"
  "channel_layout_fuzz tests/fuzz/channel_layout_fuzz.cpp core/config/channel_layout.cpp"
)
for entry in "${targets[@]}"; do
  read -r name sources <<<"$entry"
  clang++ "${flags[@]}" $sources -o "$out/$name"
  corpus="$out/corpus-$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/corpus/$name" ] && seeds+=("tests/fuzz/corpus/$name")
  echo "== $name for ${seconds}s"
  "$out/$name" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=0 "$corpus" "${seeds[@]}" \
    2>&1 | tail -n 3
done
