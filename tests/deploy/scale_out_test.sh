#!/usr/bin/env bash
# The scaling-out section of the Linux guide, run as it stands: its nginx
# configuration in front of four tarvex-hosts on 127.0.0.11 to 127.0.0.14
# (only nginx's own port is moved to a free one). curl clients put load on
# nginx while one host is killed with SIGKILL and started again, and then
# another is stopped with SIGTERM, drained, and started again: no request may
# fail. Then wrk measures the throughput with the first 1, 2 and all 4 hosts
# of the upstream (each host on one thread, as a small server of its own),
# and the figures are printed.
# Usage: scale_out_test.sh GUIDE HOST MODULE RECORD_TOOL WEB_ROOT
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/load.sh"
guide=$1
host=$2
module=$3
record_tool=$4
web_root=$5
work=$PWD/scale_out_work
declare -A host_pids
nginx_pids=()
stop_all() {
  local pid
  [ -n "${load_pids+x}" ] && kill "${load_pids[@]}" 2>/dev/null
  for pid in "${nginx_pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${host_pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  wait
}
trap stop_all EXIT
for tool in nginx curl wrk; do
  command -v $tool >/dev/null || die "$tool is missing; scripts/setup.sh installs it"
done
rm -rf "$work" && mkdir -p "$work/html" || exit 1

example=$(awk '/^## Scaling out$/ { section = 1 } section && /^```nginx$/ { fenced = 1; next }
               fenced && /^```$/ { exit } fenced { print }' "$guide")
[ -n "$example" ] || die "the guide's scaling-out section has no nginx configuration"
for line in 'listen 80;' 'root /var/www/html;' 'proxy_next_upstream error timeout http_502 http_503;'; do
  grep -qF "$line" <<<"$example" || die "the scaling-out configuration no longer holds '$line'"
done
addresses=$(sed -n 's/^ *server \(127\.0\.0\.[0-9]*:8080\) .*/\1/p' <<<"$example")
[ "$(echo $addresses)" = "127.0.0.11:8080 127.0.0.12:8080 127.0.0.13:8080 127.0.0.14:8080" ] ||
  die "the upstream lists other hosts: $(echo $addresses)"

# start_host N: host N (1 to 4) on its address of the upstream; waits until
# it serves.
start_host() {
  local out=$work/host$1.out line
  rm -f "$out" && mkfifo "$out" || return 1
  "$host" --module "$module" --web-root "$web_root" --listen "127.0.0.1$1:8080" --threads 1 --quiet \
    >"$out" 2>>"$work/host$1.err" &
  host_pids[$1]=$!
  read -r line <"$out"
  [[ $line == "tarvex-host serving "* ]] || die "host $1 did not start: $(cat "$work/host$1.err")"
}
for n in 1 2 3 4; do start_host $n; done

# start_nginx HOSTS: nginx with the guide's configuration, its upstream cut
# to the first HOSTS hosts; sets site to its URL. It has bound its port when
# it returns from starting in the background.
start_nginx() {
  local hosts=$1 dir=$work/nginx$1 base try candidate
  mkdir -p "$dir" || return 1
  base=$((20000 + RANDOM % 20000))
  for try in $(seq 0 49); do
    candidate=$((base + try))
    awk -v keep="$hosts" '/^ *server 127\.0\.0\./ && ++n > keep { next } { print }' <<<"$example" |
      sed "s#listen 80;#listen 127.0.0.1:$candidate;#; s#root /var/www/html;#root $work/html;#" >"$dir/tarvex.conf"
    cat >"$dir/nginx.conf" <<CONF
pid $dir/nginx.pid;
error_log $dir/error.log;
worker_processes 4;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $dir/client_body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  include $dir/tarvex.conf;
}
CONF
    if nginx -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf" 2>>"$dir/nginx.err"; then
      nginx_pids+=("$(cat "$dir/nginx.pid")")
      site=http://127.0.0.1:$candidate
      return 0
    fi
    grep -q 'Address already in use' "$dir/nginx.err" || die "nginx does not start: $(cat "$dir/nginx.err")"
  done
  die "no free port for nginx from $base"
}
start_nginx 4
url="$site/scripts/tarvex.dll?Default&program=menu.htm"
record=$(curl -fsS "$url" | "$record_tool" decode)
[ "$record" = "Channels/Main Menu" ] || die "through nginx: '$record'"

# The faults, each after a quarter of the load.
started=$SECONDS
start_load "$work" "$url" 4 5000
quarter=$((load_total / 4))
await_answered "$quarter" || die "the load did not get going: $(cat "$work"/curl.*)"
kill -KILL "${host_pids[2]}"
wait "${host_pids[2]}" 2>/dev/null
await_answered $((2 * quarter)) || die "the load stopped after host 2 was killed: $(cat "$work"/curl.*)"
start_host 2
await_answered $((3 * quarter)) || die "the load stopped after host 2 came back: $(cat "$work"/curl.*)"
kill -TERM "${host_pids[3]}"
wait "${host_pids[3]}"
drained=$?
start_host 3
finish_load
echo "faults: $load_total requests in $((SECONDS - started)) s through nginx, host 2 killed and restarted," \
  "host 3 drained and restarted: $load_failed failed"
[ "$load_failed" -eq 0 ] || fail "$load_failed requests failed: $(sort "$work"/curl.* | uniq -c | head)"
[ "$drained" -eq 0 ] || fail "host 3 exited $drained on SIGTERM: $(cat "$work/host3.err")"

# Throughput through nginx with 1, 2 and 4 hosts.
start_nginx 1
one=$site
start_nginx 2
two=$site
echo "| hosts | requests/s | failed |"
echo "|---|---|---|"
for phase in "1 $one" "2 $two" "4 ${site%/*}"; do
  read -r hosts origin <<<"$phase"
  [ "$hosts" = 4 ] && origin=${url%/scripts/*}
  wrk -t 4 -c 64 -d 2s "$origin/scripts/tarvex.dll?Default&program=menu.htm" >"$work/wrk$hosts.txt" 2>&1 ||
    fail "wrk with $hosts hosts: $(cat "$work/wrk$hosts.txt")"
  rate=$(awk '/^Requests\/sec:/ { printf "%d", $2 }' "$work/wrk$hosts.txt")
  errors=$(awk '/Non-2xx or 3xx responses:/ { n += $NF } /Socket errors:/ { gsub(/,/, ""); n += $4 + $6 + $8 + $10 }
                END { print n + 0 }' "$work/wrk$hosts.txt")
  echo "| $hosts | $rate | $errors |"
  [ "$errors" -eq 0 ] || fail "with $hosts hosts $errors requests failed: $(cat "$work/wrk$hosts.txt")"
  [ "${rate:-0}" -gt 0 ] || fail "no throughput with $hosts hosts: $(cat "$work/wrk$hosts.txt")"
done

finish "the guide's load balancing loses no request when a host is killed or drained"
