#!/usr/bin/env bash
# scripts/demo asks scripts/setup for the demo's packages only ("demo"), and stops when that
# fails; the demo preset it builds with configures without GoogleTest, in a build directory of
# its own.
#
#   demo_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zk-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "demo_test: $*" >&2
    exit 1
}

# scripts/demo beside a scripts/setup that notes what it was asked for and fails.
mkdir -p "$work/tree/scripts"
cp "$source_dir/scripts/demo" "$work/tree/scripts/demo"
cat > "$work/tree/scripts/setup" << 'SETUP'
#!/bin/sh
printf '%s\n' "$*" > "$(dirname "$0")/setup.args"
exit 42
SETUP
chmod +x "$work/tree/scripts/setup"
status=0
"$work/tree/scripts/demo" > "$work/demo.log" 2>&1 || status=$?
[ -f "$work/tree/scripts/setup.args" ] || fail "scripts/demo did not run scripts/setup"
asked=$(cat "$work/tree/scripts/setup.args")
[ "$asked" = demo ] || fail "scripts/demo asked scripts/setup for \"$asked\", not \"demo\""
[ "$status" = 42 ] || fail "scripts/demo went on after scripts/setup failed (status $status)"

# The demo preset without any GoogleTest: no package, no sources.
cmake -S "$source_dir" --preset demo -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DZK_GTEST_SOURCE_DIR="$work/no-googletest" > "$work/configure.log" 2>&1 ||
    fail "the demo preset does not configure without GoogleTest: $(tail -n 5 "$work/configure.log")"
grep -q '^BUILD_TESTING:BOOL=OFF' "$work/build/CMakeCache.txt" || fail "the demo preset builds tests"
grep -q '"binaryDir": "${sourceDir}/build-demo"' "$source_dir/CMakePresets.json" ||
    fail "the demo preset does not build in build-demo/"
echo "demo_test: scripts/demo asks for the demo's packages; its preset needs no GoogleTest"
