#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop reader (build/glimmerleaf).
# To try the page alone in a browser instead: npm run serve:page
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/glimmerleaf
