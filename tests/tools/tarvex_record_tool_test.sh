#!/bin/sh
# tarvex-record end to end: encode | decode gives back a text byte for byte;
# bad input is refused with one line on stderr, nothing on stdout and a
# failing exit status. Usage: tarvex_record_tool_test.sh TOOL [RUNNER]
# RUNNER, when given, runs TOOL (Wine for the Windows build).
tool_path=$1
runner=$2
tool() {
  $runner "$tool_path" "$@"
}
work=tarvex_record_tool_work
rm -rf "$work" && mkdir "$work" && cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every byte value but NUL, carriage return, line feed and ^Z among them.
i=1
while [ $i -le 255 ]; do
  printf "\\$(printf %03o $i)"
  i=$((i + 1))
done >all_bytes
cat all_bytes all_bytes all_bytes all_bytes all_bytes all_bytes | head -c 1500 >text_1500
: >text_0
printf 'abc' >text_3
printf 'menu.htm\r\n' >text_10
head -c 65535 /dev/zero | tr '\000' 'a' >text_65535

for text in text_0 text_3 text_10 all_bytes text_1500 text_65535; do
  length=$(wc -c <$text)
  tool encode <$text >$text.record || fail "$text: encode exited $?"
  size=$(wc -c <$text.record)
  [ "$size" -eq $((length / 4 * 4 + 9)) ] || fail "$text: record of $size bytes for $length"
  tool encode <$text | tool decode >$text.restored || fail "$text: pipe exited $?"
  cmp -s $text $text.restored || fail "$text: restored text differs"
done

# refused NAME STATUS ARGS...: the tool, reading NAME, exits STATUS (any
# failure when STATUS is "fail") with one line on stderr and nothing on stdout.
refused() {
  input=$1
  want=$2
  shift 2
  tool "$@" <$input >out 2>err
  status=$?
  if [ "$want" = fail ]; then
    [ $status -ne 0 ] || fail "$input $*: exit status 0"
  else
    [ $status -eq "$want" ] || fail "$input $*: exit status $status, expected $want"
  fi
  [ -s out ] && fail "$input $*: wrote to stdout"
  [ "$(wc -l <err)" -eq 1 ] && grep -q '^tarvex-record: ' err || fail "$input $*: message is not one line: $(cat err)"
}

head -c $(($(wc -c <all_bytes.record) - 1)) all_bytes.record >truncated.record
refused truncated.record fail decode
grep -q 'size does not match' err || fail "truncated record: unclear message: $(cat err)"
head -c 5 text_3.record >short.record
refused short.record fail decode
printf 'a' | cat text_65535 - >text_65536
refused text_65536 fail encode
grep -q '65536 bytes' err || fail "long text: unclear message: $(cat err)"
printf 'ab\000cd' >text_nul
refused text_nul fail encode
grep -q 'NUL byte at offset 2' err || fail "text with NUL: unclear message: $(cat err)"

tool <text_3 >out 2>err
[ $? -eq 2 ] || fail "no command: exit status is not 2"
grep -q '^usage: tarvex-record' err || fail "no command: no usage on stderr"
tool scramble <text_3 >out 2>err
[ $? -eq 2 ] || fail "unknown command: exit status is not 2"
tool encode extra <text_3 >out 2>err
[ $? -eq 2 ] || fail "extra argument: exit status is not 2"
tool --help >out 2>err || fail "--help: exit status $?"
grep -q '^usage: tarvex-record' out || fail "--help: no usage on stdout"

[ $failures -eq 0 ] && echo "all tarvex-record checks passed"
exit $((failures != 0))
