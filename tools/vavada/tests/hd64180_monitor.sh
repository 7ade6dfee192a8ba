#!/bin/sh
# hd64180_monitor.sh MKDATA FOLDER: the HD64180 board's monitor, which the
# build made in FOLDER with the setup program's monitor build from the shipped
# source, is byte for byte the monitor that board expects, with the listing
# and the filtered source the build leaves beside it.
set -eu
mkdata=$1 folder=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "hd64180_monitor: $*" >&2; exit 1; }
"$mkdata" --monitor hd64180 "$work/expected.qqn" || fail "mkdata wrote no monitor"
cmp "$folder/mon80.qqn" "$work/expected.qqn" || fail "the built monitor differs from the board's"
[ -s "$folder/mon80.PRN" ] || fail "no listing"
[ -s "$folder/mon80.SRC" ] || fail "no filtered source"
# the header's CPU byte (offset 1) is the HD64180's, 2
[ "$(od -An -tu1 -j1 -N1 "$folder/mon80.qqn" | tr -d ' ')" = 2 ] || fail "the CPU byte is not the HD64180's"
echo "hd64180_monitor: ok"
