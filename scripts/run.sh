#!/usr/bin/env bash
# Installs what building and running need, builds the desktop reader and starts it
# (build/glimmerleaf). The tests' packages are left to scripts/test.sh.
# To try the page alone in a browser instead: npm run serve:page
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --program
exec build/glimmerleaf
