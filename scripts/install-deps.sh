#!/usr/bin/env bash
# Installs the Debian packages Ombrevia needs to build, test and run, only those that are
# missing. Quiet when everything is there.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config clang-format clang libclang-rt-14-dev
    qt6-base-dev qt6-base-private-dev qt6-multimedia-dev libqt6opengl6-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg
    zlib1g-dev libcurl4-openssl-dev libgtest-dev libgmock-dev
    xvfb pulseaudio pulseaudio-utils ca-certificates openssl fonts-dejavu-core strace
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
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
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
