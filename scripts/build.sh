#!/usr/bin/env bash
# Builds into build/: with --program only the program (and the web interface
# it embeds); otherwise the program, its test suites and its benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--program" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANE_TESTS=OFF -DBRIVANE_BENCH=OFF >/dev/null
  cmake --build build -j"$(nproc)" --target brivane
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANE_TESTS=ON -DBRIVANE_BENCH=ON >/dev/null
  cmake --build build -j"$(nproc)"
fi
