#!/usr/bin/env bash
# Draws the README's picture, doc/demo-link.svg: the demo drive's ORDERS.OBJ
# linked with the ORDERS.LIB that choice 4 makes for it, as `talmorex link
# --dot` tells it and Graphviz's dot draws it. Needs a built talmorex (the
# release build of ./run, or the one named) and dot (Debian's graphviz).
#   tools/mkgraph.sh [TALMOREX]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$top/build/release/talmorex}")
[ -x "$program" ] || { echo "mkgraph: no $program: build it first (./run does)" >&2; exit 1; }
command -v dot >/dev/null || { echo "mkgraph: dot is missing: apt-get install graphviz" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$top/demo/." "$work/"
export TALMOREX_DRIVES="C=$work"
# The library choice 4 writes for ORDERS: every other module of the drive
# (the newer FORMAT of the two).
(cd "$work/APP" && "$program" lib ORDERS +ENTRY +REPORT +..\\LIB\\SCREEN\\KEYS +..\\LIB\\SCREEN\\BOXES \
  +..\\LIB\\SCREEN\\VIDEO +..\\LIB\\STRINGS\\FORMAT +..\\LIB\\STRINGS\\TRIM +..\\LIB\\STRINGS\\PADS \
  +..\\LIB\\FILEIO\\OPENDB +..\\LIB\\FILEIO\\RECORDS +..\\LIB\\FILEIO\\WRITE ";" >/dev/null)
# C:\APP holds no database: ORDERS.OBJ is linked with the library alone.
(cd "$work/APP" && "$program" link ORDERS.OBJ ORDERS.LIB --dot 2>/dev/null || [ $? -eq 3 ]) >"$work/orders.dot"
dot -Tsvg "$work/orders.dot" >"$top/doc/demo-link.svg"
echo "doc/demo-link.svg"
