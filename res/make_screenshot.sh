#!/bin/sh
# The window as the README shows it: the window tests' Screenshot case (the
# window after start-up with a simulated box, an image opened) run on a
# virtual X display, saved as a PNG.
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
