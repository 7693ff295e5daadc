#!/usr/bin/env bash
# The Windows ZIP as an administrator gets it: made by CPack from this build;
# exactly the files the IIS guide lists, with each build's programs in its
# folder (x86, x64), stripped of symbols and debugging information, and
# otherwise the very files built; its texts with the CR LF line ends that cmd.exe, regedit
# and older Notepads want; and each folder's tarvex-record.exe, run from the
# unpacked ZIP under Wine, decoding a record that the native tool made and
# making one that the native tool decodes, byte for byte.
# Usage: zip_package_test.sh CMAKE CPACK BUILD_DIR PACKAGE_DIR RUNNER NATIVE_BUILD_DIR WITH_HOST FOLDER=BUILD_TREE...
# Exits 77 (skipped) when a FOLDER's build tree holds no TARVEX.dll.
set -uo pipefail
source "$(dirname "$0")/checks.sh"
cmake=$1
cpack=$2
build=$3
packages=$4
runner=$5
native_build=$6
with_host=$7
shift 7
folders=("$@")
work=$PWD/zip_package_work
source_tree=$(cd "$(dirname "$0")/../.." && pwd)
native_record=$native_build/bin/tarvex-record
[ -x "$native_record" ] ||
  die "no native $native_record; build it first: cmake --preset native -B build/native && cmake --build build/native --target tarvex-record"

for folder in "${folders[@]}"; do
  tree=${folder#*=}
  if [ ! -f "$tree/bin/TARVEX.dll" ]; then
    echo "SKIPPED: no $tree/bin/TARVEX.dll, whose build the ZIP carries in ${folder%%=*}; build the win32 preset" \
      "(or point TARVEX_WIN32_BUILD_DIR at its tree) first"
    exit 77
  fi
done

# without_stamp FILE: zeroes the time stamp and the checksum of a PE file's
# headers, which strip sets anew each time it writes one.
without_stamp() {
  local header
  header=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
  [ "$(od -An -tx1 -j "$header" -N 4 "$1" | tr -d ' ')" = 50450000 ] || return 1
  printf '\0\0\0\0' | dd of="$1" bs=1 seek=$((header + 8)) conv=notrunc status=none &&
    printf '\0\0\0\0' | dd of="$1" bs=1 seek=$((header + 88)) conv=notrunc status=none
}

rm -rf "$work" "$packages"/*.zip && mkdir -p "$work/unpacked" || exit 1
"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; die "cpack could not make the ZIP"; }
zips=("$packages"/*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || die "cpack made no single ZIP: ${zips[*]}"
(cd "$work/unpacked" && "$cmake" -E tar xf "${zips[0]}") || die "cannot unpack ${zips[0]}"

top=$(basename "${zips[0]}" .zip)
[ -d "$work/unpacked/$top" ] || die "the ZIP does not unpack into $top/"
expected="docs/README.md
docs/deploy-apache.md
docs/deploy-iis.md
examples/www/scripts/about.htm
examples/www/scripts/kiosk/lobby.htm
examples/www/scripts/menu.htm
examples/www/scripts/news.htm
install.cmd
uninstall.cmd
virtual-roots.reg"
for folder in "${folders[@]}"; do
  programs="TARVEX.dll tarvex-record.exe"
  [ "$with_host" = 1 ] && programs="$programs tarvex-host.exe"
  for program in $programs; do
    expected=$(printf '%s\n%s/%s\n' "$expected" "${folder%%=*}" "$program")
  done
done
expected=$(LC_ALL=C sort <<<"$expected")
actual=$(cd "$work/unpacked/$top" && find . -type f | sed 's#^\./##' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "files of the ZIP differ:$(diff <(echo "$expected") <(echo "$actual"))"
for file in install.cmd uninstall.cmd virtual-roots.reg docs/README.md docs/deploy-iis.md docs/deploy-apache.md; do
  lf_only=$(grep -c $'[^\r]$' "$work/unpacked/$top/$file")
  [ "$lf_only" -eq 0 ] || fail "$file: $lf_only lines without CR LF"
done

# A text with the bytes a text-mode stream would change: CR LF, a lone LF, ^Z.
printf 'Channels/Main Menu\r\nline two\n\032after ^Z\r' >"$work/text"
"$native_record" encode <"$work/text" >"$work/native.record" || die "the native tool cannot encode"
for folder in "${folders[@]}"; do
  name=${folder%%=*}
  tree=${folder#*=}
  # The build's own strip, which CPack ran on the files as it installed them.
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$tree/CMakeCache.txt")
  objdump=${strip%strip}objdump
  [ -x "$strip" ] && [ -x "$objdump" ] || die "no strip and objdump of the build in $tree: '$strip'"
  for program in "$work/unpacked/$top/$name"/*.exe "$work/unpacked/$top/$name"/*.dll; do
    file=$(basename "$program")
    "$strip" -o "$work/stripped" "$tree/bin/$file" || fail "cannot strip $tree/bin/$file"
    cp "$program" "$work/packed" || exit 1
    without_stamp "$work/stripped" && without_stamp "$work/packed" || fail "$name/$file is no PE file"
    cmp -s "$work/packed" "$work/stripped" || fail "$name/$file in the ZIP is not the one built in $tree, stripped"
    "$objdump" -h "$program" | grep -q '\.debug_' && fail "$name/$file keeps debugging information"
    "$objdump" -t "$program" | grep -q '^\[ *[0-9]*\]' && fail "$name/$file keeps its symbol table"
    echo "$name/$file: $(stat -c %s "$tree/bin/$file") bytes built, $(stat -c %s "$program") in the ZIP"
  done
  # No program names a file by the build machine's own paths.
  for program in "$work/unpacked/$top/$name"/*.exe "$work/unpacked/$top/$name"/*.dll; do
    for path in "$source_tree" "$(cd "$tree" && pwd)"; do
      grep -qaF "$path" "$program" && fail "$name/$(basename "$program") names $path"
    done
  done
  tool=$work/unpacked/$top/$name/tarvex-record.exe
  "$runner" "$tool" decode <"$work/native.record" >"$work/decoded" 2>"$work/decode.err" ||
    fail "$name/tarvex-record.exe decode exited $?: $(cat "$work/decode.err")"
  cmp -s "$work/text" "$work/decoded" || fail "$name/tarvex-record.exe decodes the native record to other bytes"
  "$runner" "$tool" encode <"$work/text" >"$work/windows.record" 2>"$work/encode.err" ||
    fail "$name/tarvex-record.exe encode exited $?: $(cat "$work/encode.err")"
  cmp -s "$work/native.record" "$work/windows.record" ||
    fail "$name/tarvex-record.exe makes another record than the native tool"
done

finish "the ZIP holds what the guide lists in ${folders[*]%%=*}, and its tools read native records"
