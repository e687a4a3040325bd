#!/usr/bin/env bash
# Configures and builds Ombrevia. Usage: scripts/build.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}
shift || true
# CMake's own progress lines are left out; its warnings and errors are shown.
cmake -S "$root" -B "$build_dir" -G Ninja --log-level=WARNING "$@"
cmake --build "$build_dir"
