#!/usr/bin/env bash
# scripts/include-graph on a small tree of its own: two files that include each other through
# a header and the other's source file are a file-level cycle, named, with exit status 1; the
# same tree without it passes, and so does the source tree itself.
#
#   include_graph_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zk-include-graph.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "include_graph_test: $*" >&2
    exit 1
}

tree="$work/tree"
mkdir -p "$tree/scripts" "$tree/lib"
cp "$source_dir/scripts/include-graph" "$tree/scripts/"
cat > "$tree/lib/CMakeLists.txt" << 'END'
add_library(zk_lib STATIC list.cpp tree.cpp)
zk_include_view(zk_lib lib)
END
printf '#pragma once\n#include "lib/list.h"\n' > "$tree/lib/tree.h"
printf '#include "lib/tree.h"\n' > "$tree/lib/tree.cpp"
printf '#pragma once\nstruct Item {};\n' > "$tree/lib/list.h"
printf '#include "lib/list.h"\n#include "lib/tree.h"\n' > "$tree/lib/list.cpp"

if python3 "$tree/scripts/include-graph" > /dev/null 2> "$work/cycle.log"; then
    fail "a header and a source file that include each other's units passed"
fi
grep -q "file-level cycle among lib/list, lib/tree" "$work/cycle.log" ||
    fail "the cycle is not named: $(cat "$work/cycle.log")"

printf '#include "lib/list.h"\n' > "$tree/lib/list.cpp"
python3 "$tree/scripts/include-graph" > /dev/null 2> "$work/clean.log" ||
    fail "a tree without a cycle failed: $(cat "$work/clean.log")"

python3 "$source_dir/scripts/include-graph" > /dev/null 2> "$work/source.log" ||
    fail "the source tree fails: $(cat "$work/source.log")"
echo "include_graph_test: passed"
