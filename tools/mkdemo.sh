#!/usr/bin/env bash
# Assembles the demo drive's modules: every demo/**/NAME.ASM into NAME.OBJ
# beside it (16-bit OMF, as the DOS-era compilers wrote them). The objects
# are committed, so this is only needed after changing a source.
#   tools/mkdemo.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
need_packages nasm
find "$top/demo" -name '*.ASM' | sort | while read -r src; do
  nasm -f obj "$src" -o "${src%.ASM}.OBJ"
done
