#!/bin/sh
# Signs Windows programs and installers in place (Authenticode, SHA-256) with
# osslsigncode, when a certificate is given in the environment:
#   CARTLOADER_SIGN_PKCS12         the certificate and its key (.p12 / .pfx)
#   CARTLOADER_SIGN_PASSWORD_FILE  a file whose first line is its password
#   CARTLOADER_SIGN_TIMESTAMP      optional: an RFC 3161 timestamp server's URL
# Without CARTLOADER_SIGN_PKCS12 it says that the files stay unsigned.
#   sh res/win/sign.sh FILE...
set -eu
if [ -z "${CARTLOADER_SIGN_PKCS12:-}" ]; then
    for file in "$@"; do echo "not signed (no CARTLOADER_SIGN_PKCS12): $file"; done
    exit 0
fi
: "${CARTLOADER_SIGN_PASSWORD_FILE:?CARTLOADER_SIGN_PASSWORD_FILE names the file with the password of $CARTLOADER_SIGN_PKCS12}"
for file in "$@"; do
    signed="$file.signed"
    set -- -pkcs12 "$CARTLOADER_SIGN_PKCS12" -readpass "$CARTLOADER_SIGN_PASSWORD_FILE" \
        -h sha256 -n cartloader -in "$file" -out "$signed"
    if [ -n "${CARTLOADER_SIGN_TIMESTAMP:-}" ]; then
        set -- "$@" -ts "$CARTLOADER_SIGN_TIMESTAMP"
    fi
    rm -f "$signed"
    osslsigncode sign "$@" >/dev/null
    mv -f "$signed" "$file"
    echo "signed: $file"
done
