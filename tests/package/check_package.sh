#!/bin/sh
# The Debian package, as `make package` builds it, checked as a user would
# meet it: lintian finds no errors, the desktop entries are valid and named in
# Chinese too, the man pages are there in English and in Chinese, and the
# programs run from the unpacked package.
#
#   check_package.sh BUILD_DIR VERSION
set -eu

build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# A package of its own, so that the check never depends on an old one.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack"
fi
deb="$work/out/cartloader_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb (cpack made: $(ls "$work/out"))"

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 --display-info "$deb" >"$work/lintian.txt" 2>&1 ||
    { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
cat "$work/lintian.txt"
! grep -q '^E: ' "$work/lintian.txt" || fail "lintian reports errors"

echo "== control"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libqt6widgets6; do
    case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib (dpkg-shlibdeps)" ;; esac
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
echo "== files"
for file in usr/bin/cartloader usr/bin/cartloader-cli usr/bin/cartloader-station usr/bin/cartbox-sim \
    usr/share/applications/cartloader.desktop usr/share/applications/cartloader-station.desktop \
    usr/share/icons/hicolor/16x16/apps/cartloader.png usr/share/icons/hicolor/32x32/apps/cartloader.png \
    usr/share/icons/hicolor/48x48/apps/cartloader.png usr/share/icons/hicolor/64x64/apps/cartloader.png \
    usr/share/icons/hicolor/128x128/apps/cartloader.png usr/share/icons/hicolor/256x256/apps/cartloader.png \
    usr/share/icons/hicolor/scalable/apps/cartloader.svg \
    usr/share/man/man1/cartloader.1.gz usr/share/man/man1/cartloader-cli.1.gz \
    usr/share/man/man1/cartbox-sim.1.gz usr/share/man/man1/cartloader-station.1.gz \
    usr/share/man/zh_CN/man1/cartloader.1.gz usr/share/man/zh_CN/man1/cartloader-cli.1.gz \
    usr/share/man/zh_CN/man1/cartbox-sim.1.gz usr/share/man/zh_CN/man1/cartloader-station.1.gz \
    usr/share/bash-completion/completions/cartloader-cli \
    usr/share/doc/cartloader/copyright usr/share/doc/cartloader/changelog.gz; do
    [ -f "$root/$file" ] || fail "missing $file"
done
for size in 16 32 48 64 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/cartloader.png" |
        grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "icon ${size}x${size}"
done

echo "== desktop entry"
for entry in cartloader cartloader-station; do
    desktop-file-validate "$root/usr/share/applications/$entry.desktop" || fail "desktop-file-validate $entry"
done
grep -qx 'Exec=cartloader' "$root/usr/share/applications/cartloader.desktop" || fail "Exec"
grep -qx 'Exec=cartloader-station %f' "$root/usr/share/applications/cartloader-station.desktop" ||
    fail "Exec of the station"
# Whether a line holds Chinese (a Han character; text mangled through
# Latin-1 has none).
han() {
    LC_ALL=C.UTF-8 grep -qP "$1\p{Han}"
}
# A Chinese desktop shows each entry's Chinese name, description and search words.
for entry in cartloader cartloader-station; do
    for key in Name GenericName Comment Keywords; do
        han "^$key\[zh_CN\]=" <"$root/usr/share/applications/$entry.desktop" ||
            fail "$entry.desktop has no Chinese $key"
    done
done

echo "== man pages"
# The line after a page's NAME heading (given in the page's language).
name_line() {
    gzip -dc "$1" | sed -n "/^\.SH $2\$/{n;p;q}"
}
for program in cartloader cartloader-cli cartloader-station cartbox-sim; do
    english="$root/usr/share/man/man1/$program.1.gz"
    chinese="$root/usr/share/man/zh_CN/man1/$program.1.gz"
    for page in "$english" "$chinese"; do
        gzip -dc "$page" | grep -q "^\.TH $(echo "$program" | tr a-z A-Z) " || fail "man page $page"
    done
    name_line "$english" NAME | LC_ALL=C grep -qx "$program \\\\- [ -~]*" ||
        fail "the English NAME line of $program: $(name_line "$english" NAME)"
    name_line "$chinese" 名称 | han "^$program \\\\- " ||
        fail "the Chinese NAME line of $program: $(name_line "$chinese" 名称)"
done
gzip -dc "$root/usr/share/man/man1/cartloader-cli.1.gz" | grep -q -- 'download IMAGE' ||
    fail "the man page of cartloader-cli lacks its commands"
gzip -dc "$root/usr/share/man/zh_CN/man1/cartloader-cli.1.gz" | grep -q '^\.SH 命令详解$' ||
    fail "the Chinese man page of cartloader-cli lacks its commands"

echo "== programs from the package"
bin="$root/usr/bin"
"$bin/cartloader-cli" --help >"$work/help.txt" || fail "cartloader-cli --help"
head -1 "$work/help.txt" | grep -q '^usage: cartloader-cli COMMAND' || fail "cartloader-cli --help text"
for program in cartloader-cli cartbox-sim cartloader cartloader-station; do
    out=$("$bin/$program" --version) || fail "$program --version"
    [ "$out" = "$program $version" ] || fail "$program --version said '$out'"
done
head -c 70000 /dev/urandom >"$work/image.bin"
"$bin/cartloader-cli" download "$work/image.bin" --sim --verify >"$work/download.txt" 2>&1 ||
    { cat "$work/download.txt" >&2; fail "download --sim --verify"; }
grep -qx 'verify: ok (70000 bytes)' "$work/download.txt" ||
    { cat "$work/download.txt" >&2; fail "no verify line"; }

echo "== bash completion"
complete_line() {
    # complete_line WORD... : what the completion offers for the last word
    bash -c '. "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _cartloader_cli; printf "%s\n" "${COMPREPLY[@]}"' \
        "$root/usr/share/bash-completion/completions/cartloader-cli" "$@"
}
[ "$(complete_line cartloader-cli do)" = "download" ] || fail "completion of commands"
[ "$(complete_line cartloader-cli download x.bin --ve)" = "--verify" ] || fail "completion of options"
mkdir "$work/serial"
ln -s /dev/null "$work/serial/ttyUSB7"
ports=$(CARTLOADER_SERIAL_DIR="$work/serial" complete_line cartloader-cli probe --port "")
[ "$ports" = "$(printf 'auto\nall\nCOM1\nCOM2\n%s' "$work/serial/ttyUSB7")" ] ||
    fail "completion of --port offered: $ports"

echo "package checks passed: $(basename "$deb")"
