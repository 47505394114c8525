#!/usr/bin/env bash
# Installs the Debian packages Clipwagon needs to build, run and test, and only those that are
# missing, so a second run installs nothing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev libqt6sql6-sqlite
  libtag1-dev libgpod-dev
  libvlc-dev vlc-plugin-base vlc-plugin-video-output
  libmicrohttpd-dev libqrencode-dev
  ffmpeg comskip
  slurm-wlm slurm-client munge
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus-daemon
  curl python3-feedparser nginx-light
  chromium chromium-driver python3-selenium openssl
  qt6-qpa-plugins
  scdoc man-db dpkg-dev lintian desktop-file-utils appstream
  zbar-tools
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg -s "$package" 2>/dev/null | grep -q '^Status: install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
