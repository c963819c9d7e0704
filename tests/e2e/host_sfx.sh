#!/usr/bin/env bash
# A vendor on the build machine makes an update program for Windows customers with the native
# zkarc from this build's tamupd.exe (32-bit or 64-bit), checks it with zkarc, and the result
# installs under Wine onto the vendor's product and refuses another.
#
#     host_sfx.sh ZKARC TAMUPD.EXE PRODUCT-DIR WINE-RUN
#
# Exit status 0 when every check passes, 1 on a failure.
set -euo pipefail

script_name=host-sfx
# shellcheck source=tests/e2e/script_setup.sh
source "$(dirname "$0")/script_setup.sh"

mkdir -p "$work/files/DOCS" "$work/acme" "$work/tamberly"
printf '[Widget]\r\nVersion=2.10\r\n' > "$work/files/WIDGET.INI"
head -c 70000 /dev/urandom > "$work/files/DOCS/GUIDE.TXT"

(cd "$work/files" && "$zkarc" sfx "$work/acme-update.exe" WIDGET.INI DOCS --stub "$stub" \
    --display-name "Acme Widget 2" --product-file ACME.EXE --product-name Acme \
    --product-version 2.10) > "$work/sfx.log" 2>&1 || { cat "$work/sfx.log"; fail "zkarc sfx failed"; }

listing=$("$zkarc" list "$work/acme-update.exe" 2>&1) || fail "zkarc list failed: $listing"
for name in WIDGET.INI 'DOCS\GUIDE.TXT' 'DOCS/GUIDE.TXT'; do
    if grep -qF -- "$name" <<< "$listing"; then found=1; fi
done
[ "${found:-0}" = 1 ] || fail "zkarc list names no entry: $listing"
"$zkarc" test "$work/acme-update.exe" > /dev/null 2>&1 || fail "zkarc test failed"

# The vendor's product: the update installs.
cp "$products/acme/ACME.EXE" "$work/acme/ACME.EXE"
cp "$work/acme-update.exe" "$work/acme/update.exe"
status=0
output=$(cd "$work/acme" && printf 'y' | "$wine_run" update.exe 2>&1) || status=$?
[ "$status" = 0 ] || fail "the update ended with status $status: $output"
grep -qF "Acme Widget 2" <<< "$output" || fail "the introduction does not name Acme Widget 2: $output"
cmp -s "$work/files/WIDGET.INI" "$work/acme/WIDGET.INI" || fail "WIDGET.INI differs"
cmp -s "$work/files/DOCS/GUIDE.TXT" "$work/acme/DOCS/GUIDE.TXT" || fail "DOCS/GUIDE.TXT differs"

# Another vendor's product: refused with status 1, nothing written.
cp "$products/right/TAMBERLY.EXE" "$work/tamberly/ACME.EXE"
cp "$work/acme-update.exe" "$work/tamberly/update.exe"
status=0
output=$(cd "$work/tamberly" && printf 'y' | "$wine_run" update.exe 2>&1) || status=$?
[ "$status" = 1 ] || fail "a Tamberly product was not refused (status $status): $output"
[ ! -e "$work/tamberly/WIDGET.INI" ] || fail "files were written onto a Tamberly product"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "the native zkarc's update program from $(basename "$stub") installs under Wine"
