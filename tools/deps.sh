#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config ccache libgtest-dev libgmock-dev libncurses-dev ncurses-base tmux
          libsqlite3-dev python3 python3-dbf libcups2-dev libhpdf-dev
          libfontconfig-dev fonts-dejavu-core lld libxlsxwriter-dev python3-openpyxl
          fontconfig python3-fonttools poppler-utils libssl-dev ca-certificates)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
