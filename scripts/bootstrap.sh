#!/usr/bin/env bash
# Installs every build, test and demo dependency from Debian packages.
# Idempotent and non-interactive; needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n qt6-qpa-plugins libqt6svg6 libqt6sql6-sqlite libgl-dev
  libquazip1-qt6-dev zlib1g-dev libcurl4-openssl-dev
  clang libclang-rt-14-dev llvm
  python3 openssl zip unzip curl iproute2 iputils-ping procps stress-ng
  ansible-core openssh-server openssh-client
  xvfb xauth x11-apps x11-utils imagemagick librsvg2-bin fonts-dejavu-core fonts-noto-cjk
  desktop-file-utils appstream dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "bootstrap: all dependencies present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  SUDO=sudo
fi
echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
