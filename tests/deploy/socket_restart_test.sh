#!/usr/bin/env bash
# A restart under load loses no request when systemd holds the socket: the
# host is started by systemd-socket-activate, as tarvex-host.socket would
# start it, and restarted twice while clients keep asking; every request
# gets its record, each host started ends with status 0, and each of them
# answered part of the load.
# Usage: socket_restart_test.sh HOST MODULE WEB_ROOT RECORD_TOOL
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/load.sh"
host=$1
module=$2
web_root=$3
record_tool=$4
manager=$(cd "$(dirname "$0")" && pwd)/service_manager.sh
work=$PWD/socket_restart_work
activate_pid=
cleanup() {
  [ -n "$activate_pid" ] && kill -TERM "$activate_pid" 2>/dev/null
  [ -n "${load_pids+x}" ] && kill "${load_pids[@]}" 2>/dev/null
}
trap cleanup EXIT
for tool in systemd-socket-activate curl; do
  command -v $tool >/dev/null || die "$tool is missing; scripts/setup.sh installs it"
done
rm -rf "$work" && mkdir -p "$work" && mkfifo "$work/control" "$work/activate.err" || exit 1
events=$work/events
: >"$events"

# systemd-socket-activate says on which descriptor it listens once it does.
port=
base=$((20000 + RANDOM % 20000))
for try in $(seq 0 49); do
  candidate=$((base + try))
  systemd-socket-activate -l "127.0.0.1:$candidate" bash "$manager" "$work/control" "$events" \
    "$host" --module "$module" --web-root "$web_root" --threads 2 2>"$work/activate.err" &
  activate_pid=$!
  read -r line <"$work/activate.err"
  if [[ $line == "Listening on "* ]]; then
    cat "$work/activate.err" >"$work/activate.log" &
    port=$candidate
    break
  fi
  wait "$activate_pid"
  activate_pid=
  [[ $line == *"Address already in use"* ]] || die "systemd-socket-activate: $line"
done
[ -n "$port" ] || die "no free port from $base"

url="http://127.0.0.1:$port/scripts/tarvex.dll?Default&program=menu.htm"
record=$(curl -fsS "$url" | "$record_tool" decode)
[ "$record" = "Channels/Main Menu" ] || die "the first host answers '$record'"

started=$SECONDS
start_load "$work" "$url" 4 6000
step=$((load_total / 3))
await_answered "$step" || die "the load did not get going: $(cat "$work"/curl.*)"
echo restart >"$work/control"
await_answered $((2 * step)) || die "the load stopped after the first restart: $(cat "$work"/curl.*)"
echo restart >"$work/control"
finish_load
echo stop >"$work/control"
wait "$activate_pid"
activate_pid=
echo "$load_total requests in $((SECONDS - started)) s over two restarts: $load_failed failed"

[ "$load_failed" -eq 0 ] || fail "$load_failed requests failed: $(sort "$work"/curl.* | uniq -c | head)"
[ "$(grep -c '^started ' "$events")" -eq 3 ] || fail "not three hosts: $(cat "$events")"
[ "$(grep -c '^exited [0-9]* 0$' "$events")" -eq 3 ] || fail "a host did not exit 0: $(cat "$events")"
for generation in 1 2 3; do
  served=$(grep -c '"GET /scripts/tarvex.dll?Default&program=menu.htm HTTP/1.1" 200 ' "$events.host$generation.err")
  echo "host $generation answered $served"
  [ "$served" -gt 0 ] || fail "host $generation answered nothing: $(cat "$events.host$generation.err")"
done

# What systemd hands over must be a listening TCP socket; a file stops the
# start with one line.
said=$(bash -c 'export LISTEN_FDS=1 LISTEN_PID=$$; exec "$@" 3</dev/null' handed \
         "$host" --module "$module" --web-root "$web_root" 2>&1 >/dev/null)
status=$?
[ $status -eq 1 ] && [ "$said" = "tarvex-host: descriptor 3 that systemd passed is not a listening TCP socket" ] ||
  fail "a file handed over as the socket: exit $status, '$said'"

finish "a restart on the socket systemd holds loses no request"
