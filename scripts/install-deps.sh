#!/usr/bin/env bash
# Installs every Debian package the reader and its tests need. Safe to run again:
# apt-get skips what is already there, and nothing is installed when all is present.
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libbrotli-dev
  libgtest-dev libgmock-dev libcurl4-openssl-dev libicu-dev libsimdjson-dev
  # fonts so Chinese text renders
  fonts-noto-cjk
  # page tests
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
