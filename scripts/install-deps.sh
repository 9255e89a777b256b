#!/usr/bin/env bash
# Installs every Debian package Quillora needs to build, run and test. Safe to run again.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config
    # libraries of the core
    libcurl4-openssl-dev libxml2-dev nettle-dev zlib1g-dev libsecret-1-dev libglib2.0-dev
    # the event parser that reads JSON answers of websites (header-only)
    nlohmann-json3-dev
    # the FFmpeg libraries that read a video's length
    libavformat-dev libavutil-dev
    # the desktop keyring and the certificates that HTTPS (the catalogue update) is checked against
    gnome-keyring ca-certificates
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
    dbus tinyproxy curl libxml2-utils
    # the ffmpeg command line writes the short videos the duration tests read
    ffmpeg
    # the sources of the locales that the debug log's date test builds with localedef
    locales
    # checks of the desktop entry and the AppStream metainfo that the install lays out
    appstream desktop-file-utils
    # the desktop program
    qt6-base-dev qt6-svg-dev libgl-dev xvfb xauth
    # formatting and static checks
    clang-format clang-tidy
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
else
    sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
