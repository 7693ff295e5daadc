#!/usr/bin/env bash
# Stands in for systemd behind systemd-socket-activate: it holds the listening
# socket that it was handed (LISTEN_FDS, descriptor 3) and runs tarvex-host
# with it, one process after another, as "systemctl restart" does: the old
# one gets SIGTERM and ends, then a new one starts on the same socket.
# Commands come one a line on CONTROL: "restart", "stop". Each start and each
# exit is reported as a line on EVENTS.
# Usage: service_manager.sh CONTROL EVENTS HOST_COMMAND...
set -u
control=$1
events=$2
shift 2
[ "${LISTEN_FDS:-}" = 1 ] || { echo "no socket handed over (LISTEN_FDS=${LISTEN_FDS:-})" >&2; exit 1; }
generation=0
start() {
  generation=$((generation + 1))
  # LISTEN_PID names the process the socket is meant for: the host itself.
  ( export LISTEN_PID=$BASHPID; exec "$@" ) >"$events.host$generation.out" 2>"$events.host$generation.err" &
  pid=$!
  echo "started $generation $pid" >>"$events"
}
stop() {
  kill -TERM "$pid"
  wait "$pid"
  echo "exited $generation $?" >>"$events"
}
start "$@"
while read -r command <"$control"; do
  case $command in
    restart) stop; start "$@" ;;
    stop) stop; exit 0 ;;
  esac
done
