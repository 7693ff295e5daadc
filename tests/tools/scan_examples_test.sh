#!/bin/sh
# tarvex-record scan on the example web root's scripts: one line per script,
# sorted by name, each with the program text a request gets; a folder that
# does not exist is refused with one line on stderr. Run in the example web
# root. Usage: scan_examples_test.sh TOOL [RUNNER]
# RUNNER, when given, runs TOOL (Wine for the Windows build).
tool_path=$1
runner=$2
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The Windows build writes its lines as text, ending in CR LF.
$runner "$tool_path" scan scripts >"$out" 2>"$err" || fail "scan scripts: exit status $?"
[ -s "$err" ] && fail "scan scripts: wrote to stderr: $(cat "$err")"
tr -d '\r' <"$out" >"$out.lines" && mv "$out.lines" "$out"
scripts=$(find scripts -type f | wc -l)
[ "$(wc -l <"$out")" -eq "$scripts" ] || fail "scan scripts: $(wc -l <"$out") lines for $scripts scripts"
expected=$(printf '%s\t%s\n' \
  'about.htm' 'program: Not Found!!! ==> Pattern1: program="' \
  'kiosk\lobby.htm' 'program: Kiosk/Lobby Loop 2' \
  'menu.htm' 'program: Channels/Main Menu' \
  'news.htm' 'program: Feeds/Headlines North')
[ "$(cat "$out")" = "$expected" ] || fail "scan scripts printed:
$(cat "$out")"

$runner "$tool_path" scan no-such-folder >"$out" 2>"$err"
status=$?
[ $status -eq 1 ] || fail "scan of a missing folder: exit status $status"
[ -s "$out" ] && fail "scan of a missing folder: wrote to stdout"
[ "$(wc -l <"$err")" -eq 1 ] && grep -q '^tarvex-record: cannot list no-such-folder: ' "$err" ||
  fail "scan of a missing folder: message is not one line: $(cat "$err")"

# usage_refused ARGS...: the tool shows its usage on stderr and exits with 2.
usage_refused() {
  $runner "$tool_path" "$@" >"$out" 2>"$err"
  [ $? -eq 2 ] || fail "$*: exit status is not 2"
  grep -q 'tarvex-record scan DIR' "$err" || fail "$*: no usage on stderr"
}
usage_refused scan
usage_refused scan ""
usage_refused scan scripts scripts

[ $failures -eq 0 ] && echo "all scan checks passed"
exit $((failures != 0))
