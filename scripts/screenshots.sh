#!/usr/bin/env bash
# Builds the desktop program's windows and draws each of them, filled with sample data, into PNG files
# under a virtual X display, in every shipped language, at normal and at double scale, and renews the
# help document's pictures in data/help (the English ones).
# Usage: scripts/screenshots.sh [FOLDER]   (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
folder=$(realpath -m "${1:-build/screenshots}")

cmake -S . -B build -G Ninja
cmake --build build --target quillora-screenshots

# Normal scale into the folder, double scale into its subfolder scale-2.
for scale in 1 2; do
    target="$folder"
    if [ "$scale" != 1 ]; then
        target="$folder/scale-$scale"
    fi
    QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 1920x1200x24" build/bin/quillora-screenshots "$target"
done

# The help document shows some of the windows: its pictures are these drawings at normal scale.
for window in main-window options-dialog proxy-dialog update-dialog; do
    cp "$folder/$window.png" data/help/
done
