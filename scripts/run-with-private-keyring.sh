#!/bin/sh
# Runs a program against a Secret Service of its own: a private session bus with gnome-keyring
# whose "login" collection (the default one) is created and unlocked with a throwaway password. The
# user's own bus and keyring are never reached.
set -eu
program=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"

QUILLORA_PRIVATE_KEYRING=1 HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" \
    dbus-run-session -- sh -c '
        eval "$(printf keyring-test | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
        export GNOME_KEYRING_CONTROL
        exec "$@"' sh "$program" "$@"
