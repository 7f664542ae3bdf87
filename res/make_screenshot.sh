#!/bin/sh
# The windows as the README shows them, on a virtual X display, saved as PNGs:
# the window tests' Screenshot case (the loader after start-up with a
# simulated box, an image opened) and the station window's (three boxes in
# three states), the second beside the first as screenshot-station.png.
#
#   sh res/make_screenshot.sh [BUILD_DIR] [OUTPUT.png]   (default: build res/screenshot.png)
set -eu
build=${1:-build}
out=${2:-res/screenshot.png}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
CARTLOADER_SCREENSHOT="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/window/window_tests" --gtest_filter='WindowTest.Screenshot'
[ -s "$out" ]
echo "$out"
station=$(dirname "$out")/screenshot-station.png
CARTLOADER_STATION_SCREENSHOT="$station" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/window/window_tests" --gtest_filter='StationWindowTest.Screenshot'
[ -s "$station" ]
echo "$station"
