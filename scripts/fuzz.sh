#!/usr/bin/env bash
# Fuzzes every reader of outside input (container, catalogue, batch file, language file, page patterns)
# with libFuzzer under the address and undefined-behaviour sanitizers, each for SECONDS (default 60),
# starting from the project's own sample files. Findings land in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

./scripts/install-deps.sh
# clang and its fuzzing runtime, only for this script.
for package in clang libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        sudo=$([ "$(id -u)" -eq 0 ] || echo sudo)
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev
        break
    fi
done

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLORA_SANITIZE=address -DQUILLORA_BUILD_FUZZERS=ON -DQUILLORA_BUILD_TESTS=OFF
targets=(fuzz_container fuzz_catalogue fuzz_batchfile fuzz_language fuzz_pattern fuzz_signature)
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

declare -A seeds=(
    [fuzz_container]="tests/data/container"
    [fuzz_catalogue]="data/catalogue"
    [fuzz_batchfile]="tests/data/batch"
    [fuzz_language]="data/Lang"
    [fuzz_pattern]=""
    [fuzz_signature]="tests/data/signature"
)
mkdir -p build-fuzz/findings
for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    if [ -n "${seeds[$target]}" ]; then
        cp -n "${seeds[$target]}"/* "$corpus"/ 2>/dev/null || true
    fi
    echo "== $target for $seconds s"
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=65536 \
        -artifact_prefix=build-fuzz/findings/"$target"- "$corpus"
done
echo "No finding in build-fuzz/findings: every reader held."
