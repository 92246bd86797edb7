#!/usr/bin/env bash
# Assembles the demo drive's modules: every demo/**/NAME.ASM into NAME.OBJ
# beside it (16-bit OMF, as the DOS-era compilers wrote them). The objects
# are committed, so this is only needed after changing a source.
#   tools/mkdemo.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
need_tools nasm=nasm
# Each source is assembled in its own directory under its bare name, so the
# module name recorded in the object is NAME.ASM wherever the tree lies and
# the objects come out the same on every machine.
find "$top/demo" -name '*.ASM' | sort | while read -r src; do
  (cd "$(dirname "$src")" && nasm -f obj "$(basename "$src")" -o "$(basename "${src%.ASM}").OBJ")
done
