#!/usr/bin/env bash
# Installs every Debian package Quillora needs to build, run and test, and the npm packages of the
# upload servers that the tests run (tools/upload-servers) into build/upload-servers. Safe to run again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
    # build
    build-essential cmake ninja-build pkg-config ccache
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
    # node runs the real resumable upload servers (tus, uploadx) that the upload tests talk to
    nodejs
    # the ffmpeg command line writes the short videos the duration tests read
    ffmpeg
    # a real WordPress (Debian's package) on PHP's built-in server, with a MariaDB server of the test's
    # own, that the WordPress entry of the catalogue is tested against
    wordpress php-cli php-mysql mariadb-server mariadb-client
    # a real MediaWiki (on SQLite, served by PHP's built-in web server) that the Wikimedia Commons /
    # MediaWiki entry is tested against
    mediawiki php-sqlite3 php-intl php-mbstring php-xml
    # the sources of the locales that the debug log's date test builds with localedef
    locales
    # checks of the desktop entry and the AppStream metainfo that the install lays out
    appstream desktop-file-utils
    # the Debian package (scripts/package.sh) and its checks: lintian, the manual pages read by man,
    # the bash completion run by bash-completion
    debhelper dpkg-dev lintian man-db bash-completion
    # the desktop program
    qt6-base-dev qt6-svg-dev qt6-translations-l10n libgl-dev xvfb xauth
    # formatting and static checks
    clang-format clang-tidy
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
# Debian's nodejs comes without npm; a nodejs from elsewhere (nodesource) brings its own npm and
# conflicts with Debian's npm package.
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        sudo=sudo
    else
        sudo=
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The upload servers' packages, exactly as the lockfile pins them, unless they are already installed
# from this very lockfile.
servers="$root/tools/upload-servers"
modules="$root/build/upload-servers"
installed_lock="$modules/node_modules/.installed-package-lock.json"
if ! cmp -s "$servers/package-lock.json" "$installed_lock"; then
    mkdir -p "$modules"
    cp "$servers/package.json" "$servers/package-lock.json" "$modules/"
    npm ci --prefix "$modules" --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
    cp "$servers/package-lock.json" "$installed_lock"
fi
