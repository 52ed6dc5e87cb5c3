#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly on a copy
# of its seed corpus (the committed corpus stays as it is). Exits non-zero if
# a target fails to build, crashes, leaks or hangs; the failing input is kept
# under <build dir>/fuzz-artifacts/.
#
#   BUILD_DIR     build folder (default build-fuzz)
#   FUZZ_SECONDS  run time per target (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-10}"
targets=(fuzz_control_envelope fuzz_incoming_packet fuzz_input_record fuzz_stream_settings fuzz_file_messages
         fuzz_unicode_text fuzz_iso8601 fuzz_property_list fuzz_json_to_value fuzz_file_transfer_frames
         fuzz_enrollment_response fuzz_host_checks)

CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DTOLMIRA_FUZZ=ON >/dev/null
cmake --build "$build_dir" -j2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
for target in "${targets[@]}"; do
  corpus="$work/$target"
  artifacts="$build_dir/fuzz-artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$target"/* "$corpus"/

  options=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$(cd "$artifacts" && pwd)/")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")

  log="$work/$target.log"
  if "$build_dir/fuzz/$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    echo "$target: passed ($runs inputs in ${seconds}s)"
  else
    echo "$target: FAILED (artifacts in $artifacts)"
    tail -n 60 "$log"
    status=1
  fi
done
exit "$status"
