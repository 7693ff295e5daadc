#!/usr/bin/env bash
# Load check, not a test: wrk against tarvex-host serving the example web root
# with Default requests, then against nginx serving the same script file
# statically, in one run on this machine. Fails if the host gave any answer
# other than 2xx or wrk saw any socket error.
#
#   bench/load/run.sh [BUILD_DIR]        BUILD_DIR defaults to build/native
#
# MODULE       the module to serve (default BUILD_DIR/bin/tarvex.so)
# SCRIPT       the script to ask for (default menu.htm)
# DURATION     wrk's -d (default 10s); CONNECTIONS its -c (64); THREADS its -t (4)
# Only 127.0.0.1 is ever loaded; each wrk run ends after DURATION.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$repo/build/native}" && pwd)
module=${MODULE:-$build/bin/tarvex.so}
script=${SCRIPT:-menu.htm}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
threads=${THREADS:-4}
web_root=$repo/examples/www

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "load check: $tool is missing (apt-get install wrk nginx-light curl)" >&2; exit 1; }
done
[[ -x $build/bin/tarvex-host ]] || { echo "load check: no $build/bin/tarvex-host; build it first" >&2; exit 1; }
[[ -f $module ]] || { echo "load check: no module at $module; build it or set MODULE" >&2; exit 1; }

work=$(mktemp -d)
host_pid=
nginx_pid=
cleanup() {
  [[ -n $host_pid ]] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# --- tarvex-host -----------------------------------------------------------
"$build/bin/tarvex-host" --listen 127.0.0.1:0 --web-root "$web_root" --module "$module" --quiet \
  >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
url=
for _ in $(seq 100); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/[^ ]*' "$work/host.out" || true)
  [[ -n $url ]] && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n $url ]] || { echo "load check: tarvex-host did not start:" >&2; cat "$work/host.err" >&2; exit 1; }
host_url="$url?Default&program=$script"
read -r status type size < <(curl -sS -o /dev/null -w '%{http_code} %{content_type} %{size_download}\n' "$host_url")
echo "tarvex-host: $host_url -> $status $type, $size bytes"
[[ $status == 200 && $type == application/live ]] || { echo "load check: the host does not answer with a record" >&2; exit 1; }

# --- nginx, serving the same file ------------------------------------------
# A copy of the web root in a directory that nginx's worker user can read.
chmod 755 "$work"
cp -r "$web_root" "$work/www"
nginx_port=
for port in $(seq 18080 18180); do
  cat >"$work/nginx.conf" <<CONF
worker_processes auto;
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
    root $work/www;
  }
}
CONF
  nginx -p "$work" -c "$work/nginx.conf" 2>>"$work/nginx-start.log" &
  nginx_pid=$!
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/scripts/$script" && { nginx_port=$port; break; }
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $nginx_port ]] && break
  kill "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=
done
[[ -n $nginx_port ]] || { echo "load check: nginx did not start:" >&2; cat "$work/nginx-start.log" >&2; exit 1; }
nginx_url="http://127.0.0.1:$nginx_port/scripts/$script"
read -r status size < <(curl -sS -o /dev/null -w '%{http_code} %{size_download}\n' "$nginx_url")
echo "nginx:       $nginx_url -> $status, $size bytes"

# --- the runs ----------------------------------------------------------------
echo
echo "== tarvex-host, Default&program=$script (wrk -t$threads -c$connections -d$duration)"
wrk -t"$threads" -c"$connections" -d"$duration" --latency "$host_url" | tee "$work/host.wrk"
echo
echo "== nginx, /scripts/$script served statically (wrk -t$threads -c$connections -d$duration)"
wrk -t"$threads" -c"$connections" -d"$duration" --latency "$nginx_url" | tee "$work/nginx.wrk"

echo
rate() { awk '/^Requests\/sec:/ { print $2 }' "$1"; }
echo "summary: tarvex-host $(rate "$work/host.wrk") requests/s, nginx $(rate "$work/nginx.wrk") requests/s"
# wrk prints these lines only when their counts are not zero.
if grep -q -e 'Non-2xx or 3xx responses' -e 'Socket errors' "$work/host.wrk"; then
  echo "load check FAILED: the host gave non-2xx answers or socket errors" >&2
  exit 1
fi
[[ -n $(rate "$work/host.wrk") ]] || { echo "load check FAILED: wrk reported no rate" >&2; exit 1; }
echo "load check passed: no non-2xx answers and no socket errors from tarvex-host"
