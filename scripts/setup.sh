#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test, then the test database
# server of the online tests (scripts/testdb) into $PEXARO_TESTDB_DIR (default ~/.cache/pexaro/testdb).
# Safe to run again: it only calls apt-get or npm when something is missing.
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
    nodejs
    npm
    pkgconf
    python3
    rapidjson-dev
    xauth
    xvfb
)

# Names that installed packages provide count as installed: a Node.js package that carries its own
# npm provides "npm", and asking apt for Debian's npm beside it would replace that Node.js.
provided=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null |
    awk -F'|' '$1 ~ /^ii/ { print $2 }' | tr ',' '\n' | sed 's/([^)]*)//; s/:any//' | tr -d ' ' | tr '\n' ' ') "
missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" &&
        [[ "$provided" != *" $p "* ]]; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The online tests' database server, from the npm registry (pinned and checked); outside the checkout.
"$(dirname "$0")/testdb/install.sh" "${PEXARO_TESTDB_DIR:-$HOME/.cache/pexaro/testdb}"
