#!/usr/bin/env bash
# Installs the Debian packages of the sets named: `build` (what building and running the
# reader need) and `test` (what the tests and benchmarks need besides). Safe to run again:
# apt-get skips what is already there, and nothing is installed when all is present.
set -euo pipefail

build_packages=(
  g++ cmake make pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libbrotli-dev
  libcurl4-openssl-dev libicu-dev libsimdjson-dev
  # fonts so Chinese text renders
  fonts-noto-cjk
)
test_packages=(
  libgtest-dev libgmock-dev
  # page tests; scripts/test.sh brings a Node.js 20 where this one is older
  nodejs npm chromium
  # end-to-end tests of the desktop program
  xvfb openbox trayer xdotool webkit2gtk-driver x11-utils dbus
  # the drag source that drops files onto the window in those tests
  libxtst-dev libxi-dev
  # Windows resource script check
  binutils-mingw-w64-x86-64
  # the relay's tests: a certificate made per run; the relay benchmark's yardstick
  openssl curl
  # benchmark yardstick
  rapidjson-dev
)

[ $# -gt 0 ] || { echo "usage: $0 build|test..." >&2; exit 2; }
packages=()
for set in "$@"; do
  case $set in
    build) packages+=("${build_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    *) echo "usage: $0 build|test..." >&2; exit 2 ;;
  esac
done

# The machine may carry a newer Node.js outside Debian's packages; keep it.
own_node=false
command -v node >/dev/null && command -v npm >/dev/null && own_node=true

missing=()
for p in "${packages[@]}"; do
  [[ $own_node == true && ($p == nodejs || $p == npm) ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
