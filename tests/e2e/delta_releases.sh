#!/usr/bin/env bash
# A delta update from start to finish, as a vendor makes it and a customer runs it: two releases
# of a product (the benchmark corpus where it is there, else a generated tree), the second with
# 3 files changed, 2 added, 2 removed (one the last file of its directory) and a new product
# file. zkarc sfx --since packs what changed and carries the removals; installed onto the first
# release, the update leaves exactly the second; onto a directory without the product, nothing
# changes. Natively, ten runs killed at random moments each leave one of the two releases after
# the next start.
#
#     delta_releases.sh ZKARC STUB PRODUCT-DIR WINE-RUN|- [CORPUS.tar.xz]
#
# WINE-RUN runs a Windows stub's update programs ("-": they run natively). Exit status 0 when
# every check passes, 1 on a failure.
set -euo pipefail

script_name=delta-releases
runner=$4
[ "$runner" != - ] || set -- "$1" "$2" "$3" /bin/true "${5:-}"
# shellcheck source=tests/e2e/script_setup.sh
source "$(dirname "$0")/script_setup.sh"
corpus=${5:-}
program=acme-update
[ "$runner" = - ] || program=acme-update.exe

run_update() {  # DIR ANSWER: runs the update program in DIR with ANSWER as its input
    if [ "$runner" = - ]; then
        (cd "$1" && printf '%s' "$2" | TMPDIR="$work/tmp" "./$program")
    else
        (cd "$1" && printf '%s' "$2" | "$wine_run" "$program")
    fi
}
listed() {  # NAME TEXT: TEXT names NAME (with either separator)
    grep -F -e "$1" -e "${1//\//\\}" <<< "$2"
}
copy_with_update() {  # FROM DIR: a copy of FROM at DIR, with the update program in it
    cp -r "$1" "$2" && cp "$work/$program" "$2/"
}
run_in() {  # DIR ANSWER: runs the update in DIR; what it printed in $output, its status in $status
    status=0
    output=$(run_update "$1" "$2" 2>&1) || status=$?
}
same_tree() {  # EXPECTED ACTUAL: equal but for the update program in ACTUAL
    diff -r -x "$program" "$1" "$2" > /dev/null
}

# ---- The two releases ----------------------------------------------------------------------
mkdir -p "$work/rel1" "$work/tmp"
if [ -n "$corpus" ] && [ -f "$corpus" ]; then
    tar -xJf "$corpus" -C "$work/rel1"
    echo "releases made from $corpus"
else
    for i in $(seq 0 199); do
        mkdir -p "$work/rel1/D$((i % 10))"
        seq "$i" $((i * 37 + 500)) > "$work/rel1/D$((i % 10))/F$i.TXT"
    done
    echo "releases made from a generated tree (no corpus at '${corpus}')"
fi
mkdir -p "$work/rel1/OLDDIR"
printf 'only in 2.10\n' > "$work/rel1/OLDDIR/LEGACY.TXT"
cp "$products/acme/ACME.EXE" "$work/rel1/ACME.EXE"

cp -r "$work/rel1" "$work/rel2"
mapfile -t files < <(cd "$work/rel2" && find . -type f ! -name ACME.EXE ! -path ./OLDDIR/\* |
    LC_ALL=C sort | sed 's|^\./||')
changed=("${files[1]}" "${files[2]}" "${files[3]}")
for name in "${changed[@]}"; do printf 'changed in 2.11\n' >> "$work/rel2/$name"; done
removed=("${files[4]}" OLDDIR/LEGACY.TXT)
rm "$work/rel2/${removed[0]}"
rm -r "$work/rel2/OLDDIR"
mkdir -p "$work/rel2/NEWDIR"
printf 'new in 2.11\n' > "$work/rel2/NEWFILE.TXT"
for i in $(seq 1 500); do printf '%s' "$i" | sha256sum; done > "$work/rel2/NEWDIR/ADDED.DAT"
cp "$products/acme_211/ACME.EXE" "$work/rel2/ACME.EXE"
unchanged=$((${#files[@]} - 4))

# ---- The vendor makes it -------------------------------------------------------------------
identity=(--stub "$stub" --display-name "Acme 2.11")
if ! (cd "$work/rel2" && "$zkarc" sfx "$work/$program" . --since "$work/rel1" \
        --product-from "$work/rel1/ACME.EXE" "${identity[@]}") > "$work/sfx.log" 2>&1; then
    cat "$work/sfx.log"
    fail "zkarc sfx --since failed"
fi
grep -qw "$unchanged" "$work/sfx.log" || fail "sfx does not count $unchanged unchanged files: $(cat "$work/sfx.log")"
listing=$("$zkarc" list "$work/$program" 2>&1) || fail "zkarc list failed: $listing"
for name in "${removed[@]}"; do
    listed "$name" "$listing" | grep -qi remov ||
        fail "zkarc list does not name the removal of $name: $listing"
done
for name in "${changed[@]}" NEWFILE.TXT NEWDIR/ADDED.DAT ACME.EXE; do
    listed "$name" "$listing" > /dev/null || fail "zkarc list does not name $name"
done
"$zkarc" test "$work/$program" > /dev/null 2>&1 || fail "zkarc test failed"
listed "${files[5]}" "$listing" > /dev/null &&
    fail "an unchanged file (${files[5]}) was packed"

# No larger than an update of one file (the new product file alone, the smallest update of a
# new release) plus the changed files' own archive, packed in the order the update packs them
# (name order).
mapfile -t carried < <(printf '%s\n' "${changed[@]}" NEWFILE.TXT NEWDIR/ADDED.DAT ACME.EXE |
    LC_ALL=C sort)
(cd "$work/rel2" && "$zkarc" sfx "$work/one" ACME.EXE --product-from "$work/rel1/ACME.EXE" \
    "${identity[@]}" && "$zkarc" c "$work/changed.q" "${carried[@]}") > /dev/null 2>&1 ||
    fail "the comparison updates could not be made"
delta_size=$(stat -c %s "$work/$program")
bound=$(($(stat -c %s "$work/one") + $(stat -c %s "$work/changed.q")))
[ "$delta_size" -le "$bound" ] || fail "the delta update has $delta_size bytes, more than $bound"
echo "delta update: $delta_size bytes (bound $bound; ${#changed[@]} changed, 2 added, 2 removed)"

# ---- The customer runs it ------------------------------------------------------------------
copy_with_update "$work/rel1" "$work/installed"
run_in "$work/installed" y
[ "$status" = 0 ] || fail "the update ended with status $status: $output"
same_tree "$work/rel2" "$work/installed" ||
    fail "the updated directory is not the second release: $(diff -r -x "$program" "$work/rel2" "$work/installed" | head)"
for name in "${removed[@]}"; do
    grep -F -- "$(basename "$name")" <<< "$output" | grep -qi remov ||
        fail "the update does not say that it removed $name: $output"
done

# A second run of the same update: the product is 2.11 now, and it is refused.
run_in "$work/installed" y
[ "$status" = 1 ] || fail "a second run was not refused (status $status): $output"
same_tree "$work/rel2" "$work/installed" || fail "a refused second run changed files"

# A directory without the product: refused, nothing changed.
cp -r "$work/rel1" "$work/noproduct.before"
rm "$work/noproduct.before/ACME.EXE"
copy_with_update "$work/noproduct.before" "$work/noproduct"
run_in "$work/noproduct" y
[ "$status" = 1 ] || fail "a directory without the product was not refused (status $status)"
same_tree "$work/noproduct.before" "$work/noproduct" || fail "files changed without the product"

# ---- Killed at random moments (natively) ---------------------------------------------------
if [ "$runner" = - ]; then
    copy_with_update "$work/rel1" "$work/timed"
    start=$(date +%s%N)
    run_update "$work/timed" y > /dev/null 2>&1 || true
    span=$((($(date +%s%N) - start) / 1000)) # microseconds
    RANDOM=2011
    for round in $(seq 1 10); do
        dir="$work/killed$round"
        copy_with_update "$work/rel1" "$dir"
        delay=$((RANDOM * RANDOM % (span + 1)))
        (cd "$dir" && TMPDIR="$work/tmp" exec "./$program" <<< y > /dev/null 2>&1) &
        pid=$!
        sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
        kill -KILL "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
        run_in "$dir" n
        if same_tree "$work/rel1" "$dir"; then
            result="first release"
        elif same_tree "$work/rel2" "$dir"; then
            result="second release"
        else
            result="neither release"
            fail "killed after ${delay}us: neither release after the next start (status $status): $output
$(diff -r -x "$program" "$work/rel1" "$dir" | head -5)"
        fi
        echo "kill $round after ${delay}us: $result"
    done
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "the delta update installs the second release exactly"
