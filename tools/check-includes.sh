#!/usr/bin/env bash
# Checks that the folders of src/ include each other only downwards: every
# `#include "folder/..."` line must name the file's own folder or one of the
# folders its folder's row names; a row names only folders that its folder
# includes, and the rows never lead back to a folder (no cycle). Another
# folder is reached only through its public header (folder/folder.h); the
# other headers of a folder are its own. Prints each offending file and line
# (or row) and exits 1 when there is one.

# The folders whose public headers each folder includes (what those include
# comes with them, but a folder that includes a header names its folder
# here): so only folders that draw name ui. The link lines of CMakeLists.txt
# follow the same graph.
declare -A uses=(
  [shell]="cli xrefview libbuild xrefdb defaults ui platform"
  [cli]="xrefview libbuild linkres omflib xrefdb objscan util platform"
  [linkres]="omflib platform"
  [xrefview]="xrefdb ui"
  [libbuild]="xrefdb objscan defaults ui util platform"
  [defaults]="ui util platform"
  [xrefdb]="objscan util platform"
  [omflib]="objscan util platform"
  [ui]="util platform"
  [objscan]="util platform"
  [util]="platform"
  [platform]=""
)

set -u
top=$(cd "$(dirname "$0")/.." && pwd)
src="$top/src"

# Everything a folder reaches through the table, itself only on a cycle.
reach() {
  local folder=$1 seen=" " todo next f
  todo=${uses[$folder]-}
  while [ -n "${todo// /}" ]; do
    next=""
    for f in $todo; do
      case "$seen" in *" $f "*) continue ;; esac
      seen+="$f "
      next+=" ${uses[$f]-}"
    done
    todo=$next
  done
  echo "$seen"
}

status=0
for folder in $(printf '%s\n' "${!uses[@]}" | sort); do
  if [[ "$(reach "$folder")" == *" $folder "* ]]; then
    echo "tools/check-includes.sh: folder $folder uses itself through the table (a cycle)"
    status=1
  fi
  for f in ${uses[$folder]}; do
    if [ -z "${uses[$f]+set}" ]; then
      echo "tools/check-includes.sh: folder $folder uses $f, which is not in the table"
      status=1
    fi
  done
done

declare -A included  # by folder: the other folders whose headers it includes
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  rel=${file#"$src"/}
  from=${rel%%/*}
  target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
  to=${target%%/*}
  [ "$to" = "$target" ] && continue  # not a folder path
  [ "$to" = "$from" ] && continue
  [ -d "$src/$to" ] && included[$from]+=" $to "
  if [ -z "${uses[$from]+set}" ]; then
    echo "src/$rel:$line: folder $from is not in the table of tools/check-includes.sh"
    status=1
  elif [ ! -d "$src/$to" ]; then
    continue  # not one of ours
  elif [ -z "${uses[$to]+set}" ]; then
    echo "src/$rel:$line: folder $to is not in the table of tools/check-includes.sh"
    status=1
  elif [[ " ${uses[$from]} " != *" $to "* ]]; then
    echo "src/$rel:$line: $from may not include $target ($from uses: ${uses[$from]:-nothing})"
    status=1
  elif [ "$target" != "$to/$to.h" ]; then
    echo "src/$rel:$line: $target is private to $to; include $to/$to.h"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/' "$src" --include='*.cpp' --include='*.h' | sort)

# A row names nothing that its folder does not include: the table is the
# graph as it is.
for folder in $(printf '%s\n' "${!uses[@]}" | sort); do
  for f in ${uses[$folder]}; do
    if [[ "${included[$folder]-}" != *" $f "* ]]; then
      echo "tools/check-includes.sh: folder $folder names $f, but no file of $folder includes $f/$f.h"
      status=1
    fi
  done
done

[ $status -eq 0 ] && echo "Includes point down only."
exit $status
