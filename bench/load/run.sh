#!/usr/bin/env bash
# Load check, not a test: wrk against tarvex-host serving a copy of the
# example web root with Default requests for a 100-byte script, and against
# nginx serving the same script file statically, side by side at 16, 64 and
# 256 connections; then tarvex-host with the test fixture module, whose calls
# are made slow on purpose: fast calls alone, 0.5% of calls sleeping 20 ms,
# and fast calls while other connections call a command that sleeps. Runs
# alternate between the servers (an earlier tarvex-host first, when BASELINE
# names one) and are repeated; the table gives medians, and beside each rate
# the server's CPU time per answer, which a busy machine disturbs less than
# the rate itself. Fails if tarvex-host gave any answer other than 2xx or wrk
# saw any socket error.
#
#   bench/load/run.sh [BUILD_DIR]        BUILD_DIR defaults to build/native
#
# MODULE       the module to serve (default BUILD_DIR/bin/tarvex.so)
# FIXTURE      the slow-call module (default BUILD_DIR/tests/host/host_fixture_module.so)
# BASELINE     an earlier tarvex-host to measure in the same rounds (default none)
# SCRIPT       the script to ask for (default s100.htm, 100 bytes, written here)
# DURATION     wrk's -d per run (default 10s); ROUNDS runs of each (default 5);
# THREADS      wrk's -t (default 4)
# WORKERS      tarvex-host's --threads and nginx's worker_processes, the same for
#              both; by default the cores left once wrk has one per thread (at
#              least 1), so that neither server takes its CPU time from the
#              load generator.
# PIN          1 (the default, where taskset is there and the machine has more
#              cores than wrk has threads): wrk runs on the first THREADS cores
#              and the servers on the others; 0: nothing is pinned.
# Only 127.0.0.1 is ever loaded; each wrk run ends after DURATION.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$repo/build/native}" && pwd)
module=${MODULE:-$build/bin/tarvex.so}
fixture=${FIXTURE:-$build/tests/host/host_fixture_module.so}
baseline=${BASELINE:-}
script=${SCRIPT:-s100.htm}
duration=${DURATION:-10s}
rounds=${ROUNDS:-5}
threads=${THREADS:-4}
cores=$(nproc)
workers=${WORKERS:-$((cores > threads ? cores - threads : 1))}
pin=${PIN:-1}

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "load check: $tool is missing (apt-get install wrk nginx-light curl)" >&2; exit 1; }
done
[[ -x $build/bin/tarvex-host ]] || { echo "load check: no $build/bin/tarvex-host; build it first" >&2; exit 1; }
[[ -f $module ]] || { echo "load check: no module at $module; build it or set MODULE" >&2; exit 1; }
[[ -f $fixture ]] || { echo "load check: no fixture module at $fixture; build the tests or set FIXTURE" >&2; exit 1; }
[[ -z $baseline || -x $baseline ]] || { echo "load check: BASELINE $baseline is no program" >&2; exit 1; }
# Separate cores for the load and the servers, so that neither takes the other's CPU time.
load_cpus=() server_cpus=()
if [[ $pin == 1 ]] && command -v taskset >/dev/null && ((cores > threads)); then
  load_cpus=(taskset -c "0-$((threads - 1))")
  server_cpus=(taskset -c "$threads-$((cores - 1))")
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# A copy of the web root that nginx's worker user can read too, with the
# 100-byte script: one program attribute and a little text around it.
chmod 755 "$work"
cp -r "$repo/examples/www" "$work/www"
chmod -R a+rX "$work/www"
web_root=$work/www
attribute='<OBJECT CLASSID="clsid:live" program="menu/main.prg?mode=full&amp;lang=en"></OBJECT>'
printf '<p>%s%*s</p>\n' "$attribute" $((100 - 8 - ${#attribute})) '' >"$web_root/scripts/s100.htm"

# start_host NAME MODULE [PROGRAM]: starts tarvex-host (or PROGRAM) on a free
# port; sets $url. The load comes from one address, so the limit per client
# address is raised.
start_host() {
  "${server_cpus[@]}" "${3:-$build/bin/tarvex-host}" --listen 127.0.0.1:0 --web-root "$web_root" --module "$2" --quiet \
    --threads "$workers" --max-per-client 1024 >"$work/$1.out" 2>"$work/$1.err" &
  pids+=($!)
  url=
  for _ in $(seq 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/[^ ]*' "$work/$1.out" || true)
    [[ -n $url ]] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $url ]] || { echo "load check: tarvex-host did not start:" >&2; cat "$work/$1.err" >&2; exit 1; }
}

# --- tarvex-host with the real module ----------------------------------------
start_host host "$module"
host_pid=${pids[-1]}
host_url="$url?Default&program=$script"
read -r status type size < <(curl -sS -o /dev/null -w '%{http_code} %{content_type} %{size_download}\n' "$host_url")
echo "tarvex-host: $host_url -> $status $type, $size bytes"
[[ $status == 200 && $type == application/live ]] || { echo "load check: the host does not answer with a record" >&2; exit 1; }
if [[ -n $baseline ]]; then
  start_host baseline "$module" "$baseline"
  baseline_pid=${pids[-1]}
  baseline_url="$url?Default&program=$script"
  echo "baseline:    $baseline_url ($baseline)"
fi

# --- tarvex-host with the slow-call fixture ------------------------------------
start_host fixture "$fixture"
fixture_pid=${pids[-1]}
fixture_url=$url

# --- nginx, serving the same file ----------------------------------------------
nginx_port=
for port in $(seq 18080 18180); do
  cat >"$work/nginx.conf" <<CONF
worker_processes $workers;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  default_type text/html;
  client_body_temp_path $work/client_body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$port;
    root $web_root;
  }
}
CONF
  "${server_cpus[@]}" nginx -p "$work" -c "$work/nginx.conf" 2>>"$work/nginx-start.log" &
  pids+=($!)
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/scripts/$script" && { nginx_port=$port; break; }
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $nginx_port ]] && break
  kill "${pids[-1]}" 2>/dev/null; wait "${pids[-1]}" 2>/dev/null || true
  unset 'pids[-1]'
done
[[ -n $nginx_port ]] || { echo "load check: nginx did not start:" >&2; cat "$work/nginx-start.log" >&2; exit 1; }
nginx_url="http://127.0.0.1:$nginx_port/scripts/$script"
nginx_pids=("${pids[-1]}" $(pgrep -P "${pids[-1]}"))
read -r status size < <(curl -sS -o /dev/null -w '%{http_code} %{size_download}\n' "$nginx_url")
echo "nginx:       $nginx_url -> $status, $size bytes"

# --- the runs ------------------------------------------------------------------
echo "$cores cores: $workers workers for each server, $threads wrk threads$([[ -n ${load_cpus[*]} ]] && echo ", on cores of their own"); $(uptime | sed 's/.*load/load/')"
# CPU ticks (user and system) the processes have used so far.
ticks() { for pid in "$@"; do cat "/proc/$pid/stat"; done | awk '{ s += $14 + $15 } END { print s }'; }
tick_us=$((1000000 / $(getconf CLK_TCK)))
# run NAME CONNECTIONS URL [PID...]: one wrk run into $work/run-NAME.N, and
# the CPU time per answer of the server's processes PID... into $work/cpu-NAME.N.
run() {
  local n; n=$(ls "$work" | grep -c "^run-$1\.[0-9]*$" || true)
  local out="$work/run-$1.$n" before=0
  (($# > 3)) && before=$(ticks "${@:4}")
  "${load_cpus[@]}" wrk -t"$threads" -c"$2" -d"$duration" --latency "$3" >"$out"
  (($# > 3)) || return 0
  awk -v used=$(($(ticks "${@:4}") - before)) -v us="$tick_us" '$2 == "requests" && $3 == "in" && $1 > 0 {
    printf "%.2f\n", used * us / $1 }' "$out" >"$work/cpu-$1.$n"
}
# Milliseconds from wrk's "50%  618.00us" and the like.
ms() { awk -v q="$2" '$1 == q { v = $2; u = v; gsub(/[0-9.]/, "", u); sub(/[a-z]+$/, "", v);
                                 print (u == "us" ? v / 1000 : (u == "s" ? v * 1000 : v)) }' "$1"; }
rate() { awk '/^Requests\/sec:/ { print $2 }' "$1"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR == 0 ? "-" : v[int((NR + 1) / 2)]) }'; }
# stat NAME rate|cpu|50%|99%: the median over the runs of NAME.
stat() {
  if [[ $2 == cpu ]]; then
    cat "$work/cpu-$1".* 2>/dev/null | median
    return
  fi
  for f in "$work/run-$1".[0-9]*; do
    [[ -e $f ]] || continue
    if [[ $2 == rate ]]; then rate "$f"; else ms "$f" "$2"; fi
  done | median
}

for connections in 16 64 256; do
  for _ in $(seq "$rounds"); do
    echo "wrk -c$connections: ${baseline:+the baseline, }tarvex-host, then nginx"
    [[ -z $baseline ]] || run "baseline$connections" "$connections" "$baseline_url" "$baseline_pid"
    run "host$connections" "$connections" "$host_url" "$host_pid"
    run "nginx$connections" "$connections" "$nginx_url" "${nginx_pids[@]}"
  done
done
for _ in $(seq "$rounds"); do
  echo "wrk -c64: the fixture's fast calls; 0.5% of them sleeping 20 ms; fast calls beside 32 connections of slow ones"
  run fast 64 "$fixture_url?paced&0&0" "$fixture_pid"
  run mixed 64 "$fixture_url?paced&200&20" "$fixture_pid"
  # Both runs load the one fixture host: its CPU time is charged to the fast answers.
  run slow 32 "$fixture_url?slow&20" &
  slow_pid=$!
  run beside 64 "$fixture_url?paced&0&0" "$fixture_pid"
  wait "$slow_pid"
done

echo
printf '%-44s %12s %7s %8s %8s   %12s %7s %8s %8s   %6s\n' "case (wrk -t$threads -d$duration, median of $rounds)" \
  "host req/s" "us CPU" "p50 ms" "p99 ms" "nginx req/s" "us CPU" "p50 ms" "p99 ms" "host/nginx"
# row LABEL HOST_RUN [NGINX_RUN]
row() {
  local nginx=(- - - - -)
  if [[ -n ${3:-} ]]; then
    nginx=("$(stat "$3" rate)" "$(stat "$3" cpu)" "$(stat "$3" 50%)" "$(stat "$3" 99%)"
           "$(awk -v a="$(stat "$2" rate)" -v b="$(stat "$3" rate)" 'BEGIN { printf "%.2f", a / b }')")
  fi
  printf '%-44s %12s %7s %8s %8s   %12s %7s %8s %8s   %6s\n' "$1" "$(stat "$2" rate)" "$(stat "$2" cpu)" \
    "$(stat "$2" 50%)" "$(stat "$2" 99%)" "${nginx[@]}"
}
for connections in 16 64 256; do
  [[ -z $baseline ]] || row "$connections connections, the baseline" "baseline$connections" "nginx$connections"
  row "$connections connections, Default&program=$script" "host$connections" "nginx$connections"
done
row "fixture, 64 connections, fast calls" fast
row "fixture, 64, 0.5% of calls sleep 20 ms" mixed
row "fixture, 64 fast beside 32 calling slow&20" beside
row "fixture, the 32 connections calling slow&20" slow
echo "after the runs: $(uptime | sed 's/.*load/load/')"
echo
# wrk keeps each connection waiting for its answer, so a connection in a
# 20 ms call sends nothing meanwhile: at the fast calls' own latency, 64
# connections would keep 1 / (1 + 0.005 * 20 ms * fast rate / 64) of the fast
# rate. Fewer connections at work answer faster, so a host can keep more.
awk -v fast="$(stat fast rate)" -v mixed="$(stat mixed rate)" -v p99="$(stat fast 99%)" -v beside="$(stat beside 99%)" \
  'BEGIN { printf "slow calls: 0.5%% sleeping keeps %.2f of the fast rate (%.2f at the fast calls%s latency);\n",
                  mixed / fast, 1 / (1 + 0.005 * 0.020 * fast / 64), "\047"
           printf "            fast p99 beside 32 connections in slow calls is %.2f of its p99 alone\n", beside / p99 }'
# wrk prints these lines only when their counts are not zero.
if grep -l -e 'Non-2xx or 3xx responses' -e 'Socket errors' "$work"/run-{host,fast,mixed,slow,beside}*; then
  echo "load check FAILED: the runs above gave non-2xx answers or socket errors" >&2
  exit 1
fi
echo "load check passed: no non-2xx answers and no socket errors from tarvex-host"
