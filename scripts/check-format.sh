#!/usr/bin/env bash
# Checks that the project's C++ sources are formatted as the project's .clang-format says. Prints
# each file that is not; exits 1 when there is one. `clang-format -i <file>` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while IFS= read -r file; do
    if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
        echo "$file: not formatted (clang-format -i $file)"
        status=1
    fi
done < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' \
             'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 2>/dev/null ||
         find src tests bench fuzz -name '*.cpp' -o -name '*.h')
exit $status
