# Shell functions for the deployment tests that put load on a server: many
# clients asking for one URL, each answer's status counted. Source it; it
# needs bash and curl.

# start_load DIR URL CLIENTS REQUESTS: starts CLIENTS curl processes in the
# background, each asking for URL REQUESTS times over kept-alive
# connections, and each writing one status a line to DIR/codes.N (000 for a
# request that got no answer). curl sends a request again on a fresh
# connection when a kept-alive one turns out closed before any answer came,
# as RFC 9112 section 9.3.1 lets a client do for a GET.
start_load() {
  local dir=$1 url=$2 clients=$3 requests=$4 i
  load_dir=$dir
  load_total=$((clients * requests))
  load_pids=()
  for ((i = 0; i < requests; i++)); do printf 'url = "%s"\noutput = "/dev/null"\n' "$url"; done >"$dir/load.curlrc"
  for ((i = 0; i < clients; i++)); do
    curl -sS --max-time 60 -K "$dir/load.curlrc" -w '%{http_code}\n' >"$dir/codes.$i" 2>"$dir/curl.$i" &
    load_pids+=($!)
  done
}

# load_answered: how many requests have been answered so far.
load_answered() {
  cat "$load_dir"/codes.* 2>/dev/null | wc -l
}

# await_answered COUNT: waits until COUNT requests have been answered (up to
# 30 s); fails when the clients ended or the time ran out first.
await_answered() {
  local i
  for ((i = 0; i < 3000; i++)); do
    [ "$(load_answered)" -ge "$1" ] && return 0
    sleep 0.01
  done
  return 1
}

# finish_load: waits for the clients and sets load_failed to the number of
# requests that got no 200, curl's own complaints included.
finish_load() {
  local pid
  for pid in "${load_pids[@]}"; do wait "$pid"; done
  load_failed=$(cat "$load_dir"/codes.* | grep -cv '^200$')
  load_failed=$((load_failed + load_total - $(load_answered)))
}
