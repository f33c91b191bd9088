#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test, and the
# project's npm packages from the lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-qpa-plugins
  qt6-multimedia-dev qt6-webengine-dev libqt6svg6
  libsqlcipher-dev sqlcipher libssl-dev
  libjpeg62-turbo-dev libgif-dev liblzma-dev zlib1g-dev
  libpulse-dev libx11-dev libx11-xcb-dev libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxext-dev libxi-dev libxss-dev libxres-dev libxcb-cursor0
  libglib2.0-dev qt6-declarative-dev gsettings-desktop-schemas cinnamon-desktop-data mate-desktop-common xfconf x11-xserver-utils
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad fluid-soundfont-gm fonts-liberation2
  libgtest-dev libgmock-dev libbenchmark-dev fuse3 libfuse3-dev
  xvfb xauth x11-utils x11-xkb-utils xdotool openbox trayer desktop-file-utils appstream pulseaudio pulseaudio-utils dbus xwallpaper hsetroot feh time
  imagemagick python3
)
# Node.js with npm (for the Flash player's runtime files): Debian's packages unless a node
# with npm is already installed from elsewhere.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ -f package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
