#!/usr/bin/env bash
# Installs what is missing and builds everything, the tests and benchmarks included; the
# program lands at build/glimmerleaf. With --program: only what building and running the
# program need, and only the program (a fresh build tree then leaves the tests out).
set -euo pipefail
cd "$(dirname "$0")/.."
configure=(cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = --program ]; then
  scripts/install-deps.sh build
  [ -f build/CMakeCache.txt ] || configure+=(-DGLIMMERLEAF_TESTS=OFF)
  "${configure[@]}" >/dev/null
  cmake --build build --target glimmerleaf
else
  scripts/install-deps.sh build test
  npm ci --no-audit --no-fund --loglevel=error
  "${configure[@]}" -DGLIMMERLEAF_TESTS=ON >/dev/null
  cmake --build build
fi
