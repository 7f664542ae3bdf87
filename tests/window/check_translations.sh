#!/bin/sh
# The Qt station window's Chinese is complete: every text its sources give
# tr() is in the .ts (lupdate, on a copy, adds any that is missing as
# unfinished), and every text there has its translation (lrelease counts
# those that are unfinished or left empty).
#
#   sh check_translations.sh LUPDATE LRELEASE TS SOURCE...
set -eu
lupdate=$1 lrelease=$2 ts=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/check.ts"
"$lupdate" -silent -no-obsolete -locations none "$@" -ts "$work/check.ts"
out=$("$lrelease" "$work/check.ts" -qm "$work/check.qm")
echo "$out"
case $out in
*" 0 unfinished)"*) ;;
*) echo "$ts: a text has no finished translation:"; grep -B2 -A2 'type="unfinished"' "$work/check.ts"; exit 1 ;;
esac
case $out in
*untranslated*) echo "$ts: a text is left untranslated"; exit 1 ;;
esac
