#!/usr/bin/env bash
# The package's logrotate file rotating the access log of a running
# tarvex-host: logrotate itself runs it, with the log's folder moved to a
# scratch one and the signal of its postrotate sent to the host directly
# (there is no systemd here). The line before the rotation stays in the old
# file, the line after it goes to a new one.
# Usage: logrotate_test.sh LOGROTATE_FILE HOST MODULE WEB_ROOT
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/host_run.sh"
rotation=$1
shift
work=$PWD/logrotate_work
trap stop_host EXIT
command -v logrotate >/dev/null || die "logrotate is missing; scripts/setup.sh installs it"
rm -rf "$work" && mkdir -p "$work/log" || exit 1

grep -q '^/var/log/tarvex/\*\.log {$' "$rotation" || die "the logrotate file no longer names /var/log/tarvex/*.log"
signal='systemctl kill --kill-whom=main --signal=SIGUSR1 tarvex-host.service'
grep -qF "$signal" "$rotation" || die "the logrotate file no longer sends SIGUSR1 to the service's main process"

start_host "$work" "$1" --module "$2" --web-root "$3" --listen 127.0.0.1:0 --access-log "$work/log/access.log" ||
  exit 1
sed "s#/var/log/tarvex/#$work/log/#; s#$signal#kill -USR1 $host_pid#" "$rotation" >"$work/logrotate.conf"
curl -fsS -o /dev/null "$host_url?Default&program=menu.htm" || fail "the first request failed"
logrotate -f -s "$work/state" "$work/logrotate.conf" >"$work/logrotate.log" 2>&1 ||
  fail "logrotate failed: $(cat "$work/logrotate.log")"
for ((i = 0; i < 1000; i++)); do
  [ -e "$work/log/access.log" ] && break
  sleep 0.01
done
curl -fsS -o /dev/null "$host_url?Default&program=news.htm" || fail "the second request failed"
stop_host || fail "tarvex-host exited $? on SIGTERM: $(cat "$work/host.err")"

[ -f "$work/log/access.log.1" ] || fail "nothing rotated: $(ls "$work/log")"
grep -c 'program=menu.htm' "$work/log/access.log.1" | grep -qx 1 || fail "the rotated log lacks the first request"
grep -q 'program=news.htm' "$work/log/access.log.1" && fail "the second request went to the rotated log"
grep -c 'program=news.htm' "$work/log/access.log" | grep -qx 1 || fail "the new log lacks the second request"

finish "logrotate rotates the access log and the host writes on in a new file"
