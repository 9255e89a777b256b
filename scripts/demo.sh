#!/usr/bin/env bash
# Installs what the project needs, builds Quillora and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"

echo "Languages available:"
./build/bin/quillora-cli languages
