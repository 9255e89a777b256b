#!/usr/bin/env bash
# Builds the desktop program's windows and draws each of them, filled with sample data, into PNG files
# under a virtual X display, at normal and at double scale.
# Usage: scripts/screenshots.sh [FOLDER]   (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
folder=$(realpath -m "${1:-build/screenshots}")

cmake -S . -B build -G Ninja
cmake --build build --target quillora-screenshots

for scale in 1 2; do
    QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 1920x1200x24" build/bin/quillora-screenshots "$folder"
done
