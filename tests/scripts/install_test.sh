#!/usr/bin/env bash
# cmake --install of a native build into a new prefix: zkarc, the update program's stub, which
# zkarc sfx takes, and the manual pages, which man then shows from there. Exits 77 (skipped)
# where there is no man to show them.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zk-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "install_test: $*" >&2
    exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || fail "cmake --install failed"
"$prefix/bin/zkarc" --version | grep -q '^zkarc ' || fail "the installed zkarc does not run"
stub="$prefix/libexec/zkarc/tamupd"
[ -x "$stub" ] || fail "no stub at $stub"
# The installed stub carries no debug information; the install names the Windows stubs that it
# could not take because they were not built.
if command -v readelf > /dev/null; then
    ! readelf -S "$stub" | grep -q '\.debug' || fail "the installed stub has debug sections"
fi
for build in win32 win64; do
    if [ ! -f "$prefix/libexec/zkarc/tamupd-$build.exe" ]; then
        grep -q "Not installed: tamupd-$build.exe" "$work/install.log" ||
            fail "the install does not say that tamupd-$build.exe was not built"
    fi
done
echo "an updated file" > "$work/NEW.TXT"
(cd "$work" && "$prefix/bin/zkarc" sfx update NEW.TXT --stub "$stub" > /dev/null) ||
    fail "zkarc sfx does not take the installed stub"

for page in zkarc tamupd; do
    [ -f "$prefix/share/man/man1/$page.1" ] || fail "no manual page $page.1"
done
if ! command -v man > /dev/null; then
    echo "install_test: man is not installed; the pages are there but not shown"
    exit 77
fi
for page in zkarc tamupd; do
    MANWIDTH=80 MANPATH="$prefix/share/man" man --warnings -P cat "$page" \
        > "$work/$page.txt" 2> "$work/$page.err" || fail "man $page failed: $(cat "$work/$page.err")"
    grep -q "^NAME" "$work/$page.txt" || fail "man $page shows no NAME section"
    grep -q "^ *$page  *- " "$work/$page.txt" || fail "man $page shows no name line"
    ! grep -i "warning\|error" "$work/$page.err" || fail "the roff of $page.1 has faults"
done
# The pages say what the programs say: zkarc's options, tamupd's usage text.
grep -q -- "--files-from FILE" "$work/zkarc.txt" || fail "zkarc(1) lacks the options of create"
grep -q -- "--stored-names" "$work/zkarc.txt" || fail "zkarc(1) lacks the options of list"
grep -q "Any parameter will cause this message" "$work/tamupd.txt" ||
    fail "tamupd(1) lacks the program's usage text"
echo "install_test: zkarc, the stub and the manual pages install and show"
