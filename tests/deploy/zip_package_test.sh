#!/usr/bin/env bash
# The Windows ZIP as an administrator gets it: made by CPack from this build;
# exactly the files the IIS guide lists, its texts with the CR LF line ends
# that cmd.exe, regedit and older Notepads want; and tarvex-record.exe, run
# from the unpacked ZIP under Wine, decoding a record that the native tool
# made and making one that the native tool decodes, byte for byte.
# Usage: zip_package_test.sh CMAKE CPACK BUILD_DIR PACKAGE_DIR RUNNER NATIVE_BUILD_DIR WITH_HOST
set -uo pipefail
source "$(dirname "$0")/checks.sh"
cmake=$1
cpack=$2
build=$3
packages=$4
runner=$5
native_build=$6
with_host=$7
work=$PWD/zip_package_work
native_record=$native_build/bin/tarvex-record
[ -x "$native_record" ] ||
  die "no native $native_record; build it first: cmake --preset native -B build/native && cmake --build build/native --target tarvex-record"

rm -rf "$work" "$packages"/*.zip && mkdir -p "$work/unpacked" || exit 1
"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; die "cpack could not make the ZIP"; }
zips=("$packages"/*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || die "cpack made no single ZIP: ${zips[*]}"
(cd "$work/unpacked" && "$cmake" -E tar xf "${zips[0]}") || die "cannot unpack ${zips[0]}"

top=$(basename "${zips[0]}" .zip)
[ -d "$work/unpacked/$top" ] || die "the ZIP does not unpack into $top/"
expected="TARVEX.dll
docs/README.md
docs/deploy-apache.md
docs/deploy-iis.md
examples/www/scripts/about.htm
examples/www/scripts/kiosk/lobby.htm
examples/www/scripts/menu.htm
examples/www/scripts/news.htm
install.cmd
tarvex-record.exe
uninstall.cmd
virtual-roots.reg"
[ "$with_host" = 1 ] && expected=$(printf '%s\ntarvex-host.exe\n' "$expected" | LC_ALL=C sort)
actual=$(cd "$work/unpacked/$top" && find . -type f | sed 's#^\./##' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "files of the ZIP differ:$(diff <(echo "$expected") <(echo "$actual"))"
cmp -s "$work/unpacked/$top/TARVEX.dll" "$build/bin/TARVEX.dll" || fail "TARVEX.dll in the ZIP is not the one built"
for file in install.cmd uninstall.cmd virtual-roots.reg docs/README.md docs/deploy-iis.md docs/deploy-apache.md; do
  lf_only=$(grep -c $'[^\r]$' "$work/unpacked/$top/$file")
  [ "$lf_only" -eq 0 ] || fail "$file: $lf_only lines without CR LF"
done

# A text with the bytes a text-mode stream would change: CR LF, a lone LF, ^Z.
tool=$work/unpacked/$top/tarvex-record.exe
printf 'Channels/Main Menu\r\nline two\n\032after ^Z\r' >"$work/text"
"$native_record" encode <"$work/text" >"$work/native.record" || die "the native tool cannot encode"
"$runner" "$tool" decode <"$work/native.record" >"$work/decoded" 2>"$work/decode.err" ||
  fail "tarvex-record.exe decode exited $?: $(cat "$work/decode.err")"
cmp -s "$work/text" "$work/decoded" || fail "tarvex-record.exe decodes the native record to other bytes"
"$runner" "$tool" encode <"$work/text" >"$work/windows.record" 2>"$work/encode.err" ||
  fail "tarvex-record.exe encode exited $?: $(cat "$work/encode.err")"
cmp -s "$work/native.record" "$work/windows.record" || fail "tarvex-record.exe makes another record than the native tool"

finish "the ZIP holds what the guide lists, and its tool reads native records"
