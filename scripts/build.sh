#!/usr/bin/env bash
# Builds into build/: with --program only the program (and the web interface
# it embeds); otherwise the program, its test suites and its benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
# One line per phase with its time; cmake's own lines in between.
phase_done() { echo "build: $1 done in $((SECONDS - $2)) s"; }
start=$SECONDS
echo "build: configuring build/"
if [ "${1:-}" = "--program" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANE_TESTS=OFF -DBRIVANE_BENCH=OFF
  phase_done "configure" "$start"
  start=$SECONDS
  cmake --build build -j"$(nproc)" --target brivane
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVANE_TESTS=ON -DBRIVANE_BENCH=ON
  phase_done "configure" "$start"
  start=$SECONDS
  cmake --build build -j"$(nproc)"
fi
phase_done "build" "$start"
