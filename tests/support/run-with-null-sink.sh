#!/usr/bin/env bash
# Runs a test program with a private PulseAudio server whose only sink is a null sink, so that
# real audio output can be captured from the sink's monitor. The server is started and stopped
# by its pid and is reachable only through a socket in a fresh temporary folder. Without
# pulseaudio, or when the server does not come up, the program runs without it and skips its
# tests.
# Usage: run-with-null-sink.sh test-program [arguments...]
set -u

if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
    exec "$@"
fi

runtime=$(mktemp -d)
socket="$runtime/native"
HOME="$runtime" XDG_RUNTIME_DIR="$runtime" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --disable-shm=yes --use-pid-file=no \
    -L "module-null-sink sink_name=ombrevia_null" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    >"$runtime/pulseaudio.log" 2>&1 &
server_pid=$!

stop_server() {
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap stop_server EXIT

for _ in $(seq 50); do
    if PULSE_SERVER="unix:$socket" pactl info >/dev/null 2>&1; then
        PULSE_SERVER="unix:$socket" OMBREVIA_NULL_SINK=ombrevia_null OMBREVIA_PULSE_PID=$server_pid "$@"
        exit $?
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
echo "PulseAudio did not start:" >&2
cat "$runtime/pulseaudio.log" >&2
"$@"
