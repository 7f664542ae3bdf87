#!/bin/sh
# make run: the simulated box on a pseudo-terminal, and the loader window with
# COM1 mapped to it; without a display, the command line loader writes a sample
# image into a simulated box and reads it back.
set -eu
BUILD=${BUILD:-build}

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "make run: no display found, so the command line loader runs instead (for the window: xvfb-run -a make run)"
    # A small sample image of 100 KiB with a fixed pattern: the bytes 0 to 255 over and over.
    sample="$BUILD/sample.bin"
    LC_ALL=C awk 'BEGIN { for (i = 0; i < 102400; i++) printf "%c", i % 256 }' > "$sample"
    exec "$BUILD/cartloader-cli" download "$sample" --sim --verify
fi

link="${TMPDIR:-/tmp}/cartloader-com1.$$"
"$BUILD/cartbox-sim" --link "$link" --exit-on-close --cartridge "$BUILD/cartbox-cartridge.bin" >/dev/null &
box=$!
trap 'kill $box 2>/dev/null || true; rm -f "$link"' EXIT INT TERM
tries=0
while [ ! -e "$link" ]; do
    tries=$((tries + 1))
    [ $tries -le 50 ] || { echo "make run: the simulated box did not start"; exit 1; }
    sleep 0.1
done
echo "make run: simulated box on $link (COM1)"
CARTLOADER_COM1="$link" "$BUILD/cartloader"
