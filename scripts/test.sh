#!/usr/bin/env bash
# Installs, builds and runs every test: host unit tests (ctest), page logic (node),
# the page in headless Chromium, and the desktop program end to end under Xvfb.
# Each runner's summary is repeated at the end so a run that executed nothing shows.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build test || exit 1

# The suites use the test runner of Node.js 20 (concurrency, reporters). Where the machine's
# own Node.js is older (Debian 12 has 18), they run on Node.js 20 from the npm registry,
# installed into scripts/node-20 from its lock file before the build installs its own npm
# packages with it.
if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  npm ci --prefix scripts/node-20 --no-audit --no-fund --loglevel=error || exit 1
  export PATH="$PWD/scripts/node-20/node_modules/.bin:$PATH"
  echo "the suites run on Node.js $(node --version) from scripts/node-20"
fi

scripts/build.sh || exit 1

logs=$(mktemp -d)
status=0
run_suite() {  # name, command...
  local name=$1; shift
  echo "=== $name"
  "$@" 2>&1 | tee "$logs/$name.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
}
node_suite() {  # name, folder: the *.test.mjs files directly in it
  local files=("$2"/*.test.mjs)
  [ -e "${files[0]}" ] || { echo "=== $1: no test files in $2" | tee "$logs/$1.log"; return; }
  run_suite "$1" node --test --test-reporter=spec --test-concurrency=1 "${files[@]}"
}

# Each benchmark once at its small size (--quick): it must finish and print figures; no timing
# is judged. The count is printed as the Node.js runner prints its own, for the summary.
BENCHMARKS=(
  "node bench/page-bench.mjs"
  "build/host/bench/memory_bench"
  "node bench/desktop/desktop-bench.mjs"
  "node bench/desktop/relay-bench.mjs"
  "node bench/desktop/memory-boot-bench.mjs"
  "node bench/desktop/boss-key-bench.mjs"
  "node bench/desktop/rendering-bench.mjs"
  "node bench/desktop/slider-bench.mjs"
)
run_benchmarks() {
  local failed=0 bench output code
  for bench in "${BENCHMARKS[@]}"; do
    echo "--- $bench --quick"
    # shellcheck disable=SC2086  # each entry is a command and its arguments
    output=$(timeout 600 $bench --quick 2>&1)
    code=$?
    echo "$output"
    if [ "$code" -ne 0 ]; then
      echo "FAILED: $bench (exit status $code)"
      failed=$((failed + 1))
    elif ! grep -qE '[0-9] ?(ms|x|MB/s)\b' <<<"$output"; then
      echo "FAILED: $bench printed no figure"
      failed=$((failed + 1))
    fi
  done
  printf 'ℹ tests %d\nℹ pass %d\nℹ fail %d\n' "${#BENCHMARKS[@]}" "$((${#BENCHMARKS[@]} - failed))" "$failed"
  [ "$failed" -eq 0 ]
}

run_suite host-unit ctest --test-dir build --output-on-failure --timeout 600
node_suite page-logic tests/page
node_suite page-browser tests/browser
node_suite desktop-e2e tests/e2e
run_suite benchmarks run_benchmarks

echo
echo "=== summary"
for log in "$logs"/*.log; do
  name=$(basename "$log" .log)
  summary=$(grep -E "tests passed|tests failed out of|^ℹ (tests|pass|fail) |no test files" "$log" | tr '\n' ' ')
  echo "$name: ${summary:-NO SUMMARY (runner did not finish)}"
done
exit $status
