#!/usr/bin/env bash
# The Win32 update program's dialogue in a real console: tmux gives Wine a terminal, Wine's
# console turns the keys typed there into console input events, and the screen is read back.
#
#     wine_console.sh TAMUPD.EXE TAMBERLY.EXE WINE-RUN
#
# Exit status 0 when every case passes, 1 on a failure, 77 (skipped) without tmux.
set -euo pipefail

tamupd=$1
product=$2
wine_run=$3

if ! command -v tmux > /dev/null; then
    echo "tmux is not installed: the console test is skipped"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zk-wine-console-XXXXXX")
socket=""
stop() {
    if [ -n "$socket" ]; then tmux -L "$socket" kill-server 2> /dev/null || true; fi
}
cleanup() {
    stop
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

intro=$'\nWelcome to the Halvorn Self Extractor.\nCopyright (C) 1995 Halvorn. All rights reserved.\n\nThis file contains an update to Tamberly 95.\nTamberly 95 should not be open when you run this file.\nRun this file from the directory containing Tamberly 95.\n\nDo you want to continue? (Y/N)'
report=$'README.TXT\nTAMBERLY.INI\nCURRENCY.DAT\nTEMPLATE\\LETTER.TPL\nTEMPLATE\\INVOICE.TPL\nFile extraction successful.'

# Starts a fresh installation in $work/<name> and runs the program there in a tmux session;
# further arguments go to the program.
start() {
    local name=$1
    shift
    local dir="$work/$name"
    mkdir -p "$dir/app" "$dir/tmp"
    cp "$tamupd" "$dir/app/tamupd.exe"
    cp "$product" "$dir/app/TAMBERLY.EXE"
    # The program's temporary directory, as Wine shows the build machine's root (Z:).
    local temp="Z:${dir//\//\\}\\tmp"
    cat > "$dir/run.sh" << EOF
cd '$dir/app'
TMP='$temp' TEMP='$temp' '$wine_run' tamupd.exe $*
echo "EXIT=\$?"
exec sleep 600
EOF
    # Each case has a tmux server of its own.
    stop
    socket="zk-e2e-$$-$name"
    tmux -L "$socket" new-session -d -s zk -x 100 -y 50 "bash '$dir/run.sh'"
}

# The screen as text, without the empty lines below the last one written.
screen() {
    tmux -L "$socket" capture-pane -p -t zk | awk '{ lines[NR] = $0 } END {
        last = NR; while (last > 0 && lines[last] == "") last--
        for (i = 1; i <= last; i++) print lines[i] }'
}

# Waits until the screen shows text (a generous limit: Wine's first start is slow).
wait_for() {
    local text=$1
    for _ in $(seq 1 600); do
        if screen | grep -qF -- "$text"; then return 0; fi
        sleep 0.2
    done
    fail "\"$text\" never appeared; the screen:"
    screen
    return 1
}

expect_screen() {
    local expected=$1 what=$2
    local actual
    actual=$(screen)
    if [ "$actual" != "$expected" ]; then
        fail "$what: the screen differs"
        diff <(echo "$expected") <(echo "$actual") || true
    fi
}

# 1. The introduction; other keys are ignored and not echoed; Y runs the update.
start yes
if wait_for "(Y/N)"; then
    expect_screen "$intro" "introduction"
    tmux -L "$socket" send-keys -t zk a 1 Space Enter Escape Up F1 BSpace q
    tmux -L "$socket" send-keys -t zk y
    wait_for "EXIT=" && expect_screen "$intro"$'\n'"$report"$'\nEXIT=0' "after Y"
    [ -f "$work/yes/app/README.TXT" ] || fail "README.TXT was not extracted"
    [ -f "$work/yes/app/TEMPLATE/INVOICE.TPL" ] || fail "TEMPLATE\\INVOICE.TPL was not extracted"
    [ -z "$(ls -A "$work/yes/tmp")" ] || fail "the temporary directory is not empty"
fi

# 2. N ends the program without anything more.
start no
if wait_for "(Y/N)"; then
    tmux -L "$socket" send-keys -t zk n
    wait_for "EXIT=" && expect_screen "$intro"$'\nEXIT=0' "after N"
    [ ! -e "$work/no/app/README.TXT" ] || fail "N extracted files"
fi

# 3. A key typed before the question counts.
start early
tmux -L "$socket" send-keys -t zk y
if wait_for "EXIT="; then
    screen | grep -qxF "File extraction successful." || fail "the early Y did not run the update"
    screen | grep -qxF "EXIT=0" || fail "the early Y did not end with status 0"
fi

# 4. Any argument: the banner and the usage, no question.
start usage '""'  # an empty quoted argument
usage=$'\nWelcome to the Halvorn Self Extractor.\nCopyright (C) 1995 Halvorn. All rights reserved.\n\nUsage:  tamupd.exe\n\n      Any parameter will cause this message.\nEXIT=0'
wait_for "EXIT=" && expect_screen "$usage" "usage"

# 5. Ctrl-C at the question ends the program with STATUS_CONTROL_C_EXIT (0xC000013A, of which
#    the shell sees the low 8 bits: 58); nothing is staged or extracted.
start interrupted
if wait_for "(Y/N)"; then
    tmux -L "$socket" send-keys -t zk C-c
    wait_for "EXIT=" && expect_screen "$intro"$'\nEXIT=58' "after Ctrl-C"
    [ ! -e "$work/interrupted/app/README.TXT" ] || fail "Ctrl-C extracted files"
    [ -z "$(ls -A "$work/interrupted/tmp")" ] || fail "the temporary directory is not empty"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all console cases passed"
