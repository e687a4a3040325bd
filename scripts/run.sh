#!/usr/bin/env bash
# Installs what is missing, builds, and plays a recording: the one given, or the demonstration
# recording made by the build. Usage: scripts/run.sh [recording.vrk]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<MSG
Ombrevia is a desktop program and needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set.
Run this command from a desktop session, or on a virtual display:
    xvfb-run -a bash scripts/run.sh
The tests need no display: bash scripts/test.sh
MSG
    exit 1
fi

# A configured build brings itself up to date (Ninja re-runs CMake when a list changed); the
# package check and the configuration run only when that fails or there is no build yet.
if ! { [ -f "$build_dir/build.ninja" ] && cmake --build "$build_dir"; }; then
    "$root/scripts/install-deps.sh"
    "$root/scripts/build.sh" "$build_dir"
fi
exec "$build_dir/src/player/ombrevia" "${1:-$build_dir/demo/demo.vrk}"
