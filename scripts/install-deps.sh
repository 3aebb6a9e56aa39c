#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Vistrel needs.
# Packages already present are skipped, so the script is cheap to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev libgl-dev libx11-dev qt6-translations-l10n
  libxvidcore-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libasound2-dev libpulse-dev pulseaudio pulseaudio-utils
  libgphoto2-dev libturbojpeg0-dev
  libuchardet-dev
  libpipewire-0.3-dev libspa-0.2-dev
  pipewire wireplumber dbus gstreamer1.0-pipewire gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libgtest-dev libgmock-dev
  ffmpeg xvfb xauth xdotool x11-utils imagemagick librsvg2-bin python3
  gstreamer1.0-tools gstreamer1.0-plugins-good
  clang clang-format libclang-rt-14-dev
  desktop-file-utils appstream dpkg-dev file qt6-svg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
