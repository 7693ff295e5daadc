# The verdict of a test script: fail reports a failure and goes on, die
# reports one and stops, finish ends the script, with MESSAGE when nothing
# failed. Source it.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
die() {
  echo "FAIL: $*" >&2
  exit 1
}
finish() {
  [ $failures -eq 0 ] && echo "$1"
  exit $((failures != 0))
}
