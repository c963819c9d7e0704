# What the Windows builds' script tests share, sourced after their own checks: the arguments
# ZKARC TAMUPD.EXE PRODUCT-DIR WINE-RUN as full paths, a work directory removed at the end
# (named after $1), and fail, which counts a failure and says what failed.
zkarc=$(realpath "$1")
stub=$(realpath "$2")
products=$(realpath "$3")
wine_run=$(realpath "$4")

work=$(mktemp -d "${TMPDIR:-/tmp}/zk-$script_name-XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
