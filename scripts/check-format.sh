#!/usr/bin/env bash
# Checks that the project's C++ sources are formatted as the project's .clang-format says. Prints
# each file that is not; exits 1 when there is one, or when there is no clang-format to ask.
# `clang-format -i <file>` mends a file. CLANG_FORMAT names another clang-format program.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
    echo "$clang_format not found: nothing can be checked (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
unformatted=$(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' \
                  'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' |
              xargs -0 "$clang_format" --dry-run 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: warning' |
              cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
    sed 's/.*/&: not formatted (clang-format -i &)/' <<<"$unformatted"
    exit 1
fi
