#!/usr/bin/env bash
# Checks that the includes follow the libraries' one-way dependencies: a file under src/<lib>/
# (or tests/support, the test-support library) includes project headers only of <lib> and of the
# libraries <lib> links, directly or through them, as the CMakeLists.txt files name them; the
# built-in pictures under src/images count as the library ombrevia_images; and the internal headers
# of the audio and viewer libraries (<lib>/internal/) are included only by src/<lib> and
# tests/<lib>. Prints every offending include; exits 1 when there is one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
src=$top/src

declare -A direct folder
linked_by() {
    grep -o 'ombrevia_[a-z_]*' "$1" | sed 's/^ombrevia_//' |
        grep -vx -e subsystem -e link -e warnings -e "$2" | sort -u | tr '\n' ' ' || true
}
for list in "$src"/*/CMakeLists.txt; do
    library=$(basename "$(dirname "$list")")
    folder[$library]=$src/$library
    direct[$library]=$(linked_by "$list" "$library")
done
folder[images]=$src/images
direct[images]=""
folder[test_support]=$top/tests/support
direct[test_support]=$(linked_by "$top/tests/support/CMakeLists.txt" test_support)

# The libraries reachable from one through its links.
reachable() {
    local pending=("$1") seen=" " library
    while [ ${#pending[@]} -gt 0 ]; do
        library=${pending[0]}
        pending=("${pending[@]:1}")
        for next in ${direct[$library]:-}; do
            if [[ $seen != *" $next "* ]]; then
                seen+="$next "
                pending+=("$next")
            fi
        done
    done
    echo "$seen"
}

status=0
for library in "${!direct[@]}"; do
    allowed=" $library $(reachable "$library")"
    while IFS=: read -r file line included; do
        target=${included%%/*}
        if [ -n "${direct[$target]+set}" ] && [[ $allowed != *" $target "* ]]; then
            echo "${file#"$top"/}:$line: $library includes $included from a library it does not use"
            status=1
        fi
    done < <(grep -rnoE '#include "[a-z]+/[^"]+"' "${folder[$library]}" |
        sed -E 's/#include "([^"]+)"$/\1/')
done

for library in audio viewer; do
    while IFS= read -r found; do
        echo "$found: only the $library library and its tests include its internal headers"
        status=1
    done < <(cd "$src/.." && grep -rnE "#include \"$library/internal/" src tests bench fuzz |
        grep -vE "^(src|tests)/$library/" || true)
done

exit $status
