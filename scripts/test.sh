#!/usr/bin/env bash
# Set-up, build, then every test: the C++ suites (plain and under
# AddressSanitizer + UndefinedBehaviorSanitizer), the interface's unit tests
# and the browser tests. Tests run in a private network namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
bash scripts/build.sh

echo "== Sanitizer build (build-asan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBRIVANE_SANITIZE=ON -DBRIVANE_BENCH=OFF
cmake --build build-asan -j"$(nproc)"

if [ -f ui/package.json ]; then
  (cd ui && npm test)
fi

jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
echo "== C++ tests"
bash scripts/in-netns.sh ctest --test-dir build --output-on-failure -j"$jobs"
echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  bash scripts/in-netns.sh ctest --test-dir build-asan --output-on-failure -j"$jobs"

if command -v clang++ >/dev/null 2>&1; then
  echo "== Fuzz targets (libFuzzer, a few seconds each from their seed corpus)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIVANE_SANITIZE=ON -DBRIVANE_FUZZ=ON -DBRIVANE_BENCH=OFF
  cmake --build build-fuzz -j"$(nproc)" --target brivane_fuzz
  bash scripts/in-netns.sh ctest --test-dir build-fuzz -L fuzz --output-on-failure -j"$jobs"
fi

if [ -f ui/package.json ] && grep -q '"test:browser"' ui/package.json; then
  echo "== Browser tests"
  (cd ui && BRIVANE_BINARY="$PWD/../build/brivane" bash ../scripts/in-netns.sh npm run test:browser)
fi
