#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb) with a private, empty temporary folder, and
# fails when the program leaves a file in it. Without Xvfb, or when it does not come up, the
# program runs with no display and skips its tests.
# Usage: run-under-xvfb.sh test-program [arguments...]
set -u

scratch=$(mktemp -d)
mkdir -p "$scratch/tmp"
cleanup() {
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

if command -v Xvfb >/dev/null; then
    exec 3>"$scratch/display"
    Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do
        [ -s "$scratch/display" ] && break
        sleep 0.05
    done
    exec 3>&-
fi

if [ -s "$scratch/display" ]; then
    export DISPLAY=":$(head -n 1 "$scratch/display")"
    export QT_QPA_PLATFORM=xcb
else
    unset DISPLAY
    export OMBREVIA_NO_DISPLAY=1
fi

TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch" "$@"
status=$?
left=$(ls -A "$scratch/tmp")
if [ -n "$left" ]; then
    echo "Temporary files left behind: $left" >&2
    exit 1
fi
exit $status
