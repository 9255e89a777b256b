#!/usr/bin/env bash
# Installs what the project needs, checks the formatting, builds everything and runs every test: once
# in the normal build, which is the Debian package's (scripts/package.sh: the package is made from the
# build that was tested, and checked), once more under the address and undefined-behaviour sanitizers
# (the window tests on Qt's offscreen platform in both), and the tests of the threaded code (debug log
# hand-over, HTTP abort, upload worker, catalogue download, duration prober, upload run) under the
# thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/check-format.sh
jobs=$(nproc)

# The compiler cache lets a build of sources compiled before (in another clone, or before a small
# change) cost little; paths below the checkout, and the build folder named in debug information,
# count as the same in every clone. CMake takes the launcher from the environment, so every build
# below uses it, whoever configures it.
if command -v ccache >/dev/null; then
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi

./scripts/package.sh

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLORA_SANITIZE=address -DQUILLORA_WERROR=ON
cmake --build build-asan -j "$jobs"
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no-sanitizer

threaded_tests=(test_common test_diagnostics quillora_http_tests test_engine test_catalogue test_media test_application)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLORA_SANITIZE=thread -DQUILLORA_WERROR=ON
cmake --build build-tsan -j "$jobs" --target "${threaded_tests[@]}"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -LE no-sanitizer -R "^($(IFS='|'; echo "${threaded_tests[*]}"))\$"
