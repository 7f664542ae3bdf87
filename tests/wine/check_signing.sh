#!/bin/sh
# Signing with a certificate of our own, made here: a certificate authority
# and a code-signing certificate under it (openssl), the Windows build's
# programs signed by res/win/sign.sh, the installer built from them by the
# build's own make-setup.sh with that signer, and every file verified against
# the authority with osslsigncode; then the installer runs silently under
# wine, and the uninstaller it wrote is verified too. Nothing secret is
# kept: the keys and the password live in a folder of this run.
#   sh tests/wine/check_signing.sh WINDOWS_BUILD_DIR
set -eu
win=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/cartloader-signing.XXXXXX")
cleanup() {
    WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
cd "$work"

echo "== a certificate authority and a code-signing certificate"
quiet() { "$@" >openssl.log 2>&1 || { cat openssl.log; fail "$1 $2"; }; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=cartloader signing test authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
quiet openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=cartloader test signer"
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
quiet openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 2 \
    -extfile signer.ext
echo "a password for this run only" >password
quiet openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
    -passout file:password

# The signer as a build configured with this certificate makes it.
cat >signer.sh <<SIGNER
#!/bin/sh
CARTLOADER_SIGN_PKCS12='$work/signer.p12' CARTLOADER_SIGN_PASSWORD_FILE='$work/password' exec sh '$here/res/win/sign.sh' "\$@"
SIGNER

verify() {
    osslsigncode verify -CAfile "$work/ca.pem" -in "$1" >verify.log 2>&1
}

echo "== the programs"
mkdir stage
cp "$win"/setup/cartloader-*/*.exe stage/
[ -f stage/cartloader-cli.exe ] || fail "no staged programs in $win/setup"
verify stage/cartloader-cli.exe && fail "an unsigned program verifies"
sh signer.sh stage/*.exe >/dev/null
for program in stage/*.exe; do
    verify "$program" || { cat verify.log; fail "$program does not verify"; }
done

echo "== the installer and its uninstaller"
sh "$win/make-setup.sh" "$work/stage" "$work/cartloader-signed-setup.exe" "$work/signer.sh" >makensis.log 2>&1 ||
    { cat makensis.log; fail "makensis"; }
verify cartloader-signed-setup.exe || { cat verify.log; fail "the installer does not verify"; }
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
wineboot -i </dev/null >/dev/null 2>&1
wine "$work/cartloader-signed-setup.exe" /S '/D=C:\signed' </dev/null >/dev/null 2>&1 || fail "the silent install"
installed="$WINEPREFIX/drive_c/signed"
[ -f "$installed/uninstall.exe" ] || fail "no uninstaller installed"
verify "$installed/uninstall.exe" || { cat verify.log; fail "the installed uninstaller does not verify"; }
for program in "$installed"/cartloader*.exe; do
    verify "$program" || { cat verify.log; fail "installed $program does not verify"; }
done
echo "signing: every program, the installer and the installed uninstaller verify"
