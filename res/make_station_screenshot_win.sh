#!/bin/sh
# The Win32 station window as the README shows it: the wine tests' case
# with three simulated boxes in three states (at 100 % and at 150 %), its
# screenshots turned from BMP into PNG.
#
#   sh res/make_station_screenshot_win.sh [BUILD_DIR] [OUTPUT.png]
#   (default: build res/screenshot-station-win.png; the 150 % one, for a
#   look only, goes to BUILD_DIR/screenshot-station-win-150.png)
set -eu
build=${1:-build}
out=${2:-res/screenshot-station-win.png}
"$build/tests/wine/wine_tests" --gtest_filter='WineStation.TilesAtOneHundredAndOneHundredFiftyPercent'
to_png() {
    python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
rows = []
for y in range(height - 1, -1, -1):  # a 24-bit BMP's rows go bottom up, in BGR
    bgr = data[offset + y * stride:offset + y * stride + width * 3]
    rgb = bytearray(len(bgr))
    rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
    rows.append(b"\0" + bytes(rgb))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
with open(sys.argv[2], "wb") as png:
    png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
              chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
PY
}
to_png "$build/wine-station-100.bmp" "$out"
to_png "$build/wine-station-150.bmp" "$build/screenshot-station-win-150.png"
echo "$out $build/screenshot-station-win-150.png"
