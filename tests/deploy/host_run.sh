# Shell functions for the deployment tests: run a tarvex-host command line in
# the background and ask it for records. Source it; it needs bash.

# start_host DIR COMMAND...: starts COMMAND with its output in DIR and waits
# for the URL it prints once it serves; sets host_pid and host_url. Fails,
# with the host's messages, when it exits first.
start_host() {
  local dir=$1 started
  shift
  rm -f "$dir/host.out" && mkfifo "$dir/host.out" || return 1
  "$@" >"$dir/host.out" 2>"$dir/host.err" &
  host_pid=$!
  exec 3<"$dir/host.out"
  read -r started <&3
  host_url=${started##* }
  [[ $host_url == http://* ]] && return 0
  echo "tarvex-host did not start ($*): $(cat "$dir/host.err")" >&2
  stop_host
  return 1
}

# stop_host: SIGTERM, as systemd stops it; returns the host's exit status.
stop_host() {
  local status
  [ -n "${host_pid:-}" ] || return 0
  kill -TERM "$host_pid" 2>/dev/null
  wait "$host_pid"
  status=$?
  host_pid=
  exec 3<&-
  return $status
}

# fetch_program URL RECORD_TOOL: prints the status, the content type and the
# decoded text of URL's answer, one line.
fetch_program() {
  local record
  record=$(mktemp) || return 1
  local answer
  answer=$(curl -sS -o "$record" -w '%{http_code} %{content_type}' "$1")
  echo "$answer $("$2" decode <"$record" 2>&1)"
  rm -f "$record"
}
