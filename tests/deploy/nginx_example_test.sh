#!/usr/bin/env bash
# The nginx example of the Linux guide, run as the guide gives it in front of
# tarvex-host: only its addresses are moved to free ports. A request spelled
# otherwise than the module's URL stops at nginx, so it cannot fix the scripts
# folder; the right URL then passes with its query unchanged, and the record
# comes back whole.
# Usage: nginx_example_test.sh GUIDE HOST MODULE RECORD_TOOL WEB_ROOT
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/host_run.sh"
guide=$1
host=$2
module=$3
record_tool=$4
web_root=$5
work=$PWD/nginx_example_work
stop_all() {
  [ -f "$work/nginx.pid" ] && kill -TERM "$(cat "$work/nginx.pid")" 2>/dev/null
  stop_host
}
trap stop_all EXIT
command -v nginx >/dev/null || die "nginx is missing; scripts/setup.sh installs it"
rm -rf "$work" && mkdir -p "$work/html" || exit 1

example=$(awk '/^```nginx$/ { fenced = 1; next } fenced && /^```$/ { exit } fenced { print }' "$guide")
[ -n "$example" ] || die "the guide has no nginx example"
for line in 'listen 80;' 'server 127.0.0.1:8080;' 'root /var/www/html;'; do
  grep -qF "$line" <<<"$example" || die "the nginx example no longer holds '$line'"
done

start_host "$work" "$host" --module "$module" --web-root "$web_root" --listen 127.0.0.1:0 --quiet || exit 1
authority=${host_url#http://}
authority=${authority%%/*}

# nginx has bound its port when it returns from starting in the background.
port=
base=$((20000 + RANDOM % 20000))
for try in $(seq 0 49); do
  candidate=$((base + try))
  sed "s#listen 80;#listen 127.0.0.1:$candidate;#; s#server 127.0.0.1:8080;#server $authority;#;
       s#root /var/www/html;#root $work/html;#" <<<"$example" >"$work/tarvex.conf"
  cat >"$work/nginx.conf" <<CONF
pid $work/nginx.pid;
error_log $work/error.log;
worker_processes 1;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/client_body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  include $work/tarvex.conf;
}
CONF
  if nginx -e "$work/error.log" -p "$work" -c "$work/nginx.conf" 2>>"$work/nginx.err"; then
    port=$candidate
    break
  fi
  grep -q 'Address already in use' "$work/nginx.err" || die "nginx does not start: $(cat "$work/nginx.err")"
done
[ -n "$port" ] || die "no free port for nginx from $base"

site=http://127.0.0.1:$port
status=$(curl -sS -o /dev/null -w '%{http_code}' "$site/Scripts/tarvex.dll?Default&program=menu.htm")
[ "$status" = 404 ] || fail "/Scripts/tarvex.dll: status $status, so nginx passed it to the host"
cases=(
  "menu.htm|200 application/live Channels/Main Menu"
  "kiosk%2Flobby.htm|200 application/live Kiosk/Lobby Loop 2"
)
for case in "${cases[@]}"; do
  program=${case%%|*}
  answer=$(fetch_program "$site/scripts/tarvex.dll?Default&program=$program" "$record_tool")
  [ "$answer" = "${case#*|}" ] || fail "$program through nginx: $answer"
done

finish "the nginx example passes the module's URL and nothing else"
