#!/usr/bin/env bash
# zk_add_test_folders (cmake/test_folders.cmake), configured on a project of its own: a folder
# of tests without a CMakeLists.txt stops the configuration and is named; with one, every
# folder is added, in name order.
#
#   test_folders_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zk-test-folders.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "test_folders_test: $*" >&2
    exit 1
}

project="$work/project"
mkdir -p "$project/beta" "$project/alpha" "$project/gamma"
cat > "$project/CMakeLists.txt" << END
cmake_minimum_required(VERSION 3.20)
project(folders NONE)
include($source_dir/cmake/test_folders.cmake)
zk_add_test_folders()
END
echo 'message(STATUS "added alpha")' > "$project/alpha/CMakeLists.txt"
echo 'message(STATUS "added gamma")' > "$project/gamma/CMakeLists.txt"
echo "a file, not a folder" > "$project/notes.txt"

if cmake -S "$project" -B "$work/build1" > "$work/first.log" 2>&1; then
    fail "a folder without CMakeLists.txt did not stop the configuration"
fi
grep -q "beta has no CMakeLists.txt" "$work/first.log" ||
    fail "the folder is not named: $(cat "$work/first.log")"

echo 'message(STATUS "added beta")' > "$project/beta/CMakeLists.txt"
cmake -S "$project" -B "$work/build2" > "$work/second.log" 2>&1 ||
    fail "configuration failed: $(cat "$work/second.log")"
added=$(sed -n 's/^-- added //p' "$work/second.log" | tr '\n' ' ')
[ "$added" = "alpha beta gamma " ] || fail "folders added: '$added', expected 'alpha beta gamma '"
echo "test_folders_test: passed"
