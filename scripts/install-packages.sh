#!/usr/bin/env bash
# Installs the Debian packages a job needs and that the machine lacks; runs
# apt-get only when something is missing. Used by the README's two commands and
# by .ci/run.
#
#   scripts/install-packages.sh demo    what building and running wbiohost needs
#   scripts/install-packages.sh tests   the above, plus the test and benchmark libraries
#   scripts/install-packages.sh ci      the above, plus what CI's extra builds need (clang,
#                                       mingw-w64, Wine, GoogleTest's sources for the Windows tests)
#   scripts/install-packages.sh coverage  the test libraries, plus gcovr
set -euo pipefail

demo=(cmake ninja-build g++ libssl-dev libcli11-dev nlohmann-json3-dev)
tests=("${demo[@]}" libgtest-dev libgmock-dev libbenchmark-dev)
ci=("${tests[@]}" ccache clang libclang-rt-14-dev g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 wine googletest)
coverage=("${tests[@]}" gcovr)

case "${1:-}" in
    demo) wanted=("${demo[@]}") ;;
    tests) wanted=("${tests[@]}") ;;
    ci) wanted=("${ci[@]}") ;;
    coverage) wanted=("${coverage[@]}") ;;
    *)
        echo "usage: $0 demo|tests|ci|coverage" >&2
        exit 2
        ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "installing: ${missing[*]}"
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
    run_as_root=(sudo)
fi
"${run_as_root[@]}" apt-get update -qq
"${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq "${missing[@]}"
