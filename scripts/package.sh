#!/usr/bin/env bash
# Builds the Debian package quillora_<version>_<arch>.deb with dpkg-buildpackage: the build in build/
# (its flags are debian/rules'), every test unless DEB_BUILD_OPTIONS holds "nocheck", and the package.
# The package and its companions end up in build/package/, and the package is checked there
# (scripts/check-package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}"
dpkg-buildpackage -b -us -uc

# dpkg-buildpackage leaves its results beside the source folder; they are gathered in the build.
version=$(dpkg-parsechangelog -S Version)
architecture=$(dpkg-architecture -q DEB_HOST_ARCH)
mkdir -p build/package
for file in "quillora_${version}_${architecture}.deb" "quillora-dbgsym_${version}_${architecture}.deb" \
    "quillora_${version}_${architecture}.buildinfo" "quillora_${version}_${architecture}.changes"; do
    if [ -e "../$file" ]; then
        mv -f "../$file" build/package/
    fi
done
./scripts/check-package.sh "build/package/quillora_${version}_${architecture}.deb"
