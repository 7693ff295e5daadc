#!/usr/bin/env bash
# The Windows ZIP as an administrator gets it: made by CPack from this build;
# exactly the files the IIS guide lists, with each build's programs in its
# folder (x86, x64); its texts with the CR LF line ends that cmd.exe, regedit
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
  for program in TARVEX.dll tarvex-record.exe; do
    cmp -s "$work/unpacked/$top/$name/$program" "$tree/bin/$program" ||
      fail "$name/$program in the ZIP is not the one built in $tree"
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
