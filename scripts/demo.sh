#!/usr/bin/env bash
# Installs what Quillora needs, builds the programs, and shows its main job on this machine alone: the
# demo website runs on loopback and the sample videos are queued for its two websites (one with an
# account, one without). With a display, the desktop program opens on that queue; press "Upload all".
# Without one, the command line uploads the queue and shows each video's published address. Nothing of
# the user's own settings, keyring or queue is touched.
set -euo pipefail
cd "$(dirname "$0")/.."

desktop=
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    desktop=quillora
fi

./scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)" --target quillora-cli quillora-demo-website quillora_language_files \
    quillora_demo_catalogue $desktop

bin=$PWD/build/bin
port=$(sed -n 's/^QUILLORA_DEMO_PORT:STRING=//p' build/CMakeCache.txt)
work=$(mktemp -d)
website_pid=
cleanup() {
    if [ -n "$website_pid" ]; then
        kill "$website_pid" 2>/dev/null || true
        wait "$website_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/storage"
"$bin/quillora-demo-website" --port "$port" --storage "$work/storage" --account demo:demo >"$work/website.log" 2>&1 &
website_pid=$!
for _ in $(seq 50); do
    grep -q '^PORT ' "$work/website.log" && break
    kill -0 "$website_pid" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q '^PORT ' "$work/website.log"; then
    echo "The demo website could not start on 127.0.0.1:$port:" >&2
    cat "$work/website.log" >&2
    echo "(another port: cmake -S . -B build -DQUILLORA_DEMO_PORT=N)" >&2
    exit 1
fi
echo "The demo website runs on http://127.0.0.1:$port/"

# A program folder of the demo's own, so that the desktop program finds the queue as its autosave.
mkdir -p "$work/program/Save" "$work/config/Ostrandel"
cp -r "$bin/Lang" "$bin/UploadServices.enc" "$bin/UploadServices.enc.sig" "$work/program/"
# The demo catalogue is the one to use: no download of the published one. It is signed with the build's
# test key, which the demo's settings trust.
test_key=$(tr -d '[:space:]' <build/test-signing-key/catalogue.key.pub)
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ostrandel\\Quillora]\r\n"Auto Update"=dword:00000000\r\n"CatalogueSigningKey"="%s"\r\n' \
    "$test_key" >"$work/config/Ostrandel/Quillora.reg"
export XDG_CONFIG_HOME="$work/config" QUILLORA_PROGRAM_FOLDER="$work/program" QUILLORA_DESKTOP="$desktop"
export QUILLORA_SAMPLES="$PWD/data/samples" QUILLORA_BIN="$bin" QUILLORA_QUEUE="$work/program/Save/Default.xml"
# A keyring of the demo's own keeps the DemoTube account, as the desktop keyring would.
./scripts/run-with-private-keyring.sh bash -c '
    set -euo pipefail
    cli="$QUILLORA_BIN/quillora-cli"
    echo
    echo "== Saving the DemoTube account"
    printf "demo\n" | "$cli" account set DemoTube --username demo --password-stdin
    echo
    echo "== Queueing the sample videos for both websites"
    "$cli" add "$QUILLORA_SAMPLES"/*.mp4 --website DemoTube --website "DemoTube Open" \
        --tags "quillora demo" --field "PLAYLIST=Quillora demo" --field "AUTHOR=Quillora demo" \
        --batch "$QUILLORA_QUEUE"
    if [ -n "$QUILLORA_DESKTOP" ]; then
        echo
        echo "== The desktop program opens on the queue: press \"Upload all\", close it when done"
        "$QUILLORA_BIN/quillora"
        exit
    fi
    echo
    echo "== Uploading"
    "$cli" upload --batch "$QUILLORA_QUEUE"
    echo
    echo "== The queue and the published addresses"
    "$cli" list --batch "$QUILLORA_QUEUE"
' 2>&1 | grep -v 'Failed to set fd limit'
