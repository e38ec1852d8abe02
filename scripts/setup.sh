#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

# The one list of packages. Keep it sorted; add a package here, nowhere else.
PACKAGES=(
    clang
    clang-format
    cmake
    fonts-dejavu-core
    g++
    googletest
    libbenchmark-dev
    libbullet-dev
    libclang-rt-14-dev
    libcpp-httplib-dev
    libcurl4-openssl-dev
    libegl-dev
    libegl-mesa0
    libfreetype-dev
    libgl1-mesa-dri
    libgles-dev
    libgtest-dev
    libjpeg62-turbo-dev
    liblzma-dev
    libmongoc-dev
    libmp3lame-dev
    libmpg123-dev
    libopenal-dev
    libpugixml-dev
    librapidxml-dev
    libsdl2-dev
    libssl-dev
    libstb-dev
    libutfcpp-dev
    libvorbis-dev
    llvm
    ninja-build
    pkgconf
    python3
    rapidjson-dev
    xauth
    xvfb
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
