#!/bin/sh
# tarvex-record.exe of the 64-bit build and of the 32-bit build make the same
# record of every text, byte for byte, and each decodes the other's: the
# record is 32-bit words whatever the size of a pointer. The texts end at
# each place within and around a word and around the fifth word, half of
# which moves to the front; then every byte value, and the longest text a
# record holds.
# Usage: record_bitness_test.sh TOOL TOOL_32 RUNNER
# Exits 77 (skipped) when TOOL_32 is missing: the test command builds it
# first, and a 64-bit build alone has nothing to compare with.
tool=$1
tool32=$2
runner=$3
if [ ! -f "$tool32" ]; then
  echo "SKIPPED: no $tool32; build the win32 preset (or point TARVEX_WIN32_BUILD_DIR at its tree) to compare"
  exit 77
fi
work=record_bitness_work
rm -rf "$work" && mkdir "$work" && cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

lengths="0 1 2 3 4 7 8 15 16 17 18 19 20 21 24"
for length in $lengths; do
  printf 'Channels/Main Menu\r\nA\001\377 loop' | head -c $length >text_$length
done
i=1
while [ $i -le 255 ]; do
  printf "\\$(printf %03o $i)"
  i=$((i + 1))
done >all_bytes
head -c 65535 /dev/zero | tr '\000' '\203' >longest

for text in text_* all_bytes longest; do
  $runner "$tool" encode <$text >$text.64 || fail "$text: the 64-bit tool exited $?"
  $runner "$tool32" encode <$text >$text.32 || fail "$text: the 32-bit tool exited $?"
  cmp -s $text.64 $text.32 || fail "$text: the records differ: $(cmp $text.64 $text.32)"
  $runner "$tool" decode <$text.32 | cmp -s - $text || fail "$text: the 64-bit tool decodes the 32-bit record otherwise"
  $runner "$tool32" decode <$text.64 | cmp -s - $text || fail "$text: the 32-bit tool decodes the 64-bit record otherwise"
done

[ $failures -eq 0 ] && echo "the 64-bit and the 32-bit tool make the same records of texts of $(echo $lengths | wc -w) lengths and two more"
exit $((failures != 0))
