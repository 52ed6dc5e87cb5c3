#!/usr/bin/env bash
# Runs clang-tidy with the root's .clang-tidy over C++ sources of a build.
#
#   scripts/clang-tidy.sh                 every .cpp file the build compiles
#   scripts/clang-tidy.sh FILE...         these files (headers are checked
#                                         through the sources that include them)
#
# Findings in headers count for the folders of the files checked (their
# first two levels: app/protocol, engine/testing, tests/integration, …), so
# each folder answers for its own headers. Exits non-zero on any finding.
# Slow: about ten seconds a file.
#
#   BUILD_DIR  the build whose compile_commands.json is used (default build;
#              configured if missing)
#   JOBS       clang-tidy processes at once (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
jobs="${JOBS:-2}"

[ -f "$build_dir/compile_commands.json" ] || cmake -S . -B "$build_dir" -G Ninja >/dev/null

# The build compiles with g++: drop the launcher and the flags clang does not
# know, keep everything else.
database="$(mktemp -d)"
trap 'rm -rf "$database"' EXIT
python3 - "$build_dir/compile_commands.json" "$database/compile_commands.json" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    words = entry["command"].split()
    if words and words[0].endswith("ccache"):
        words = words[1:]
    entry["command"] = " ".join(w for w in words if w not in ("-fcoroutines", "-Wshadow=local"))
json.dump(entries, open(sys.argv[2], "w"))
PY

if [ $# -gt 0 ]; then
  files=()
  for f in "$@"; do [[ "$f" == *.cpp ]] && files+=("$(realpath "$f")"); done
else
  mapfile -t files < <(python3 -c 'import json,sys; print("\n".join(sorted({e["file"] for e in json.load(open(sys.argv[1])) if "_autogen" not in e["file"]})))' "$database/compile_commands.json")
fi
[ ${#files[@]} -gt 0 ] || { echo "no .cpp files to check"; exit 0; }

root="$(pwd)"
areas=$(printf '%s\n' "${files[@]}" |
  sed -n -e "s|^$root/\([^/]*/[^/]*\)/.*|\1|p" -e "s|^$root/\([^/]*\)/[^/]*\$|\1|p" | sort -u | paste -sd'|')
header_filter="^$root/($areas)/"

printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 1 clang-tidy -p "$database" --quiet --header-filter="$header_filter" \
    --extra-arg=-Wno-unknown-warning-option 2> >(grep -v -e '^[0-9]* warnings\? generated' -e '^Suppressed ' \
    -e '^Use -header-filter' >&2)
