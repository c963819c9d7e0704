#!/usr/bin/env bash
# A vendor signs the Windows update program after zkarc sfx: a throw-away certificate made here
# signs it with osslsigncode, the signature verifies, the signed program installs under Wine,
# and zkarc still lists and tests it. The archive is a resource of the program, so the
# signature (appended behind the image) leaves it where the program looks for it.
#
#     signed_sfx.sh ZKARC TAMUPD.EXE PRODUCT-DIR WINE-RUN
#
# Exit status 0 when every check passes, 1 on a failure, 77 (skipped) without osslsigncode or
# openssl.
set -euo pipefail

for tool in osslsigncode openssl; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/setup tests installs it)"
        exit 77
    fi
done

script_name=signed-sfx
# shellcheck source=tests/e2e/script_setup.sh
source "$(dirname "$0")/script_setup.sh"

mkdir -p "$work/files" "$work/acme"
printf '[Widget]\r\nVersion=2.10\r\n' > "$work/files/WIDGET.INI"
head -c 50000 /dev/urandom > "$work/files/WIDGET.DAT"

(cd "$work/files" && "$zkarc" sfx "$work/unsigned.exe" WIDGET.INI WIDGET.DAT --stub "$stub" \
    --display-name "Acme Widget 2" --product-from "$products/acme_unicode/ACME.EXE") \
    > "$work/sfx.log" 2>&1 || {
    cat "$work/sfx.log"
    fail "zkarc sfx failed"
}

# The certificate lives for this run only.
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=test -days 2 -keyout "$work/key.pem" \
    -out "$work/cert.pem" > "$work/openssl.log" 2>&1 || {
    cat "$work/openssl.log"
    fail "openssl could not make a certificate"
}
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Acme Widget 2 update" \
    -in "$work/unsigned.exe" -out "$work/update.exe" > "$work/sign.log" 2>&1 || {
    cat "$work/sign.log"
    fail "osslsigncode sign failed"
}
[ -f "$work/update.exe" ] || {
    echo "$failures failure(s)"
    exit 1
}
cmp -s "$work/unsigned.exe" "$work/update.exe" && fail "signing left the program unchanged"

# A self-signed certificate is its own authority.
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/update.exe" > "$work/verify.log" 2>&1 ||
    {
        cat "$work/verify.log"
        fail "the signature does not verify"
    }
# The check must be able to fail: one changed byte in the signed program is caught.
cp "$work/update.exe" "$work/tampered.exe"
printf 'X' | dd of="$work/tampered.exe" bs=1 seek=1024 conv=notrunc status=none
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/tampered.exe" > /dev/null 2>&1 &&
    fail "a changed signed program still verifies"

listing=$("$zkarc" list "$work/update.exe" 2>&1) || fail "zkarc list of the signed program failed: $listing"
grep -qF WIDGET.DAT <<< "$listing" || fail "zkarc list names no entry: $listing"
grep -qF "Acme Widget 2" <<< "$listing" || fail "zkarc list shows no identity: $listing"
"$zkarc" test "$work/update.exe" > "$work/test.log" 2>&1 || {
    cat "$work/test.log"
    fail "zkarc test of the signed program failed"
}

# The signed program installs onto the vendor's product.
cp "$products/acme_unicode/ACME.EXE" "$work/acme/ACME.EXE"
cp "$work/update.exe" "$work/acme/update.exe"
status=0
output=$(cd "$work/acme" && printf 'y' | "$wine_run" update.exe 2>&1) || status=$?
[ "$status" = 0 ] || fail "the signed update ended with status $status: $output"
cmp -s "$work/files/WIDGET.INI" "$work/acme/WIDGET.INI" || fail "WIDGET.INI differs"
cmp -s "$work/files/WIDGET.DAT" "$work/acme/WIDGET.DAT" || fail "WIDGET.DAT differs"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "the signed update program verifies, installs under Wine and reads with zkarc"
