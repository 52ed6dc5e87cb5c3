#!/usr/bin/env bash
# Builds and runs every test: the formatting check, unit and integration
# tests, the unit tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, the host's capture threads (on Xvfb too) and encoder threads under
# ThreadSanitizer, a short fuzz run of each parser of outside input, and the
# development gateway's own tests (node and headless Chromium), the
# end-to-end suite (the real program on a virtual X display, the development
# gateway and the technician console in headless Chromium), the fault suite
# and last the Debian package, installed with apt. The integration tests
# include the Wayland backends under a real headless mutter (with PipeWire)
# and a real headless sway.
# Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

step() { printf '\n==> %s\n' "$*"; }

step "Installing packages"
bash scripts/install-deps.sh

step "Formatting"
bash scripts/check-format.sh

step "Building (warnings are errors)"
# Line tables only (-g1): stack traces keep their files and lines, and the
# builds take about a quarter less time than with full debug information.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMIRA_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build -j"$jobs"

step "Unit and integration tests"
ctest --test-dir build --output-on-failure -j"$jobs"

step "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DTOLMIRA_SANITIZE=address,undefined -DTOLMIRA_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs" --target unit_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L unit

step "Host capture and encoder threads under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTOLMIRA_SANITIZE=thread \
  -DTOLMIRA_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target capture_tests encoder_tests x11_capture_integration_tests \
  capture_pipeline_integration_tests
for t in capture_tests encoder_tests x11_capture_integration_tests capture_pipeline_integration_tests; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "build-tsan/bin/$t"
done

if [ -f scripts/fuzz-smoke.sh ]; then
  step "Fuzz smoke run"
  bash scripts/fuzz-smoke.sh
fi

if [ -f tools/gateway/package.json ]; then
  step "Development gateway tests"
  (cd tools/gateway && npm test)
  step "Technician console in headless Chromium"
  (cd tools/gateway && npm run test:browser)
fi

step "End to end: the program, the gateway and the console on a virtual X display"
bash scripts/e2e.sh build

step "End to end on a headless GNOME desktop: the program as a Wayland client, the gateway and the console"
bash scripts/e2e-gnome.sh build

step "End to end on a headless wlroots desktop (sway): the program as a Wayland client, the gateway and the console"
bash scripts/e2e-wlroots.sh build

step "Faults: bad certificates, full and read-only disks, a killed program, a stopped X server, a flooding peer"
bash scripts/faults.sh build

step "The Debian package: built, checked, installed with apt and its commands run"
bash scripts/package-deb.sh build

step "All tests passed"
