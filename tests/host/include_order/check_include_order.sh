#!/usr/bin/env bash
# Fails when a file under ROOT/host includes a header of a folder that comes
# after its own in ORDER (the folders from the bottom up; the files directly
# in host/ come first of all). Folders not in ORDER are the host's seam to
# the system: they implement headers of any folder, and no folder in ORDER
# may include them.
# Usage: check_include_order.sh ROOT FOLDER...
set -euo pipefail
root=$1
shift
order=("" "$@")

rank_of() {
  local folder=$1 i
  for i in "${!order[@]}"; do
    if [ "${order[$i]}" = "$folder" ]; then
      echo "$i"
      return
    fi
  done
  echo seam
}

# The folder under host/ that a path such as host/net/server.h lies in; empty for host/ itself.
folder_of() {
  local rest=${1#host/}
  case $rest in
    */*) echo "${rest%%/*}" ;;
    *) echo "" ;;
  esac
}

status=0
checked=0
while IFS= read -r file; do
  relative=${file#"$root"/}
  own=$(rank_of "$(folder_of "$relative")")
  while IFS= read -r included; do
    checked=$((checked + 1))
    target=$(rank_of "$(folder_of "$included")")
    if [ "$own" = seam ]; then continue; fi
    if [ "$target" = seam ] || [ "$target" -gt "$own" ]; then
      echo "$relative includes $included, which lies above it"
      status=1
    fi
  done < <(sed -n 's/^#include "\(host\/[^"]*\)".*/\1/p' "$file")
done < <(find "$root/host" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# A tree without an include to judge would pass whatever its order.
if [ "$checked" -eq 0 ]; then
  echo "no include of a host header under $root/host"
  exit 1
fi
exit $status
