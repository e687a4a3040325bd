#!/usr/bin/env bash
# Checks that the project's C++ sources are formatted as the project's .clang-format says. Prints
# each file that is not; exits 1 when there is one. `clang-format -i <file>` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=$(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' \
                  'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' |
              xargs -0 clang-format --dry-run 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: warning' |
              cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
    sed 's/.*/&: not formatted (clang-format -i &)/' <<<"$unformatted"
    exit 1
fi
