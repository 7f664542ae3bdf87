#!/bin/sh
# make run-station: the station window on three simulated boxes, each with a
# simulated operator who takes every written cartridge out and puts the next
# one in; the third box gets a cartridge of a kind that cannot be written now
# and then. Without a display, the command line's station does the same in the
# terminal for twelve cartridges.
set -eu
BUILD=${BUILD:-build}
# A sample image of 128 KiB with a fixed pattern: the bytes 0 to 255 over and over.
sample="$BUILD/station-sample.bin"
LC_ALL=C awk 'BEGIN { for (i = 0; i < 131072; i++) printf "%c", i % 256 }' > "$sample"
set -- "$sample" --sim-boxes 3 --sim-paced \
    --sim-swap "used+2s:out,1s:in,loop" \
    --sim-swap "used+3s:out,2s:in,loop" \
    --sim-swap "used+2s:out,1s:in:unsupported,seen+3s:out,1s:in,loop"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "make run-station: no display found, so the command line's station runs instead (for the window: xvfb-run -a make run-station)"
    exec "$BUILD/cartloader-cli" station "$@" --count 12
fi
exec "$BUILD/cartloader-station" "$@" --report "$BUILD/station-report.jsonl" --start
