#!/usr/bin/env bash
# The nginx example of the Linux guide, run as the guide gives it in front of
# tarvex-host, in Debian's nginx configuration as the package installs it:
# its nginx.conf and its default site, copied to a scratch folder with their
# paths moved there and their port 80 (and the guide's) moved to one free
# port of 127.0.0.1. The default site's IPv6 line goes, since the test
# listens on IPv4 alone.
# First, as installed, the default site takes the guide's check and answers
# 404, which curl -f reports; after the guide's step that disables it, the
# guide's check command prints the record's text. A request spelled otherwise
# than the module's URL stops at nginx; the right URL passes with its query
# unchanged, and the record comes back whole.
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
etc=$work/etc/nginx
nginx_pid=
stop_nginx() {
  local i
  [ -n "$nginx_pid" ] || return 0
  kill -TERM "$nginx_pid" 2>/dev/null
  for ((i = 0; i < 1000; i++)); do
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.01
  done
  nginx_pid=
}
stop_all() {
  stop_nginx
  stop_host
}
trap stop_all EXIT
command -v nginx >/dev/null || die "nginx is missing; scripts/setup.sh installs it"
stock=/etc/nginx
[ -f $stock/nginx.conf ] && [ -f $stock/sites-available/default ] || die "no Debian nginx configuration in $stock"
rm -rf "$work" && mkdir -p "$work/html" "$work/etc" || exit 1
cp -a $stock "$etc" || exit 1
ln -sfn ../sites-available/default "$etc/sites-enabled/default" || exit 1
# Module paths are relative to nginx's prefix, which is the scratch folder here.
ln -s "$(nginx -V 2>&1 | sed -n 's/.*--prefix=\([^ ]*\).*/\1/p')/modules" "$work/modules" || exit 1

section() { awk -v heading="$1" '$0 == heading { on = 1; next } on && /^## / { exit } on' "$guide"; }
example=$(section "## nginx in front" | awk '/^```nginx$/ { fenced = 1; next } fenced && /^```$/ { exit } fenced { print }')
[ -n "$example" ] || die "the guide has no nginx example"
for line in 'listen 80;' 'server 127.0.0.1:8080;' 'root /var/www/html;'; do
  grep -qF "$line" <<<"$example" || die "the nginx example no longer holds '$line'"
done
step=$(section "## nginx in front" | grep -x 'sudo rm /etc/nginx/sites-enabled/default')
[ -n "$step" ] || die "the guide no longer disables Debian's default site"
check=$(section "## Checking the installation" | grep -m1 "^curl -fsS 'http://localhost/scripts/tarvex.dll?")
[ -n "$check" ] || die "the guide has no check with curl -fsS"

start_host "$work" "$host" --module "$module" --web-root "$web_root" --listen 127.0.0.1:0 --quiet || exit 1
authority=${host_url#http://}
authority=${authority%%/*}

# start_nginx: nginx on a free port with the configuration in $etc; it has
# bound its port when it returns from starting in the background.
port=
start_nginx() {
  local base candidate try
  base=$((20000 + RANDOM % 20000))
  for try in $(seq 0 49); do
    candidate=${port:-$((base + try))}
    sed "s#listen 80;#listen 127.0.0.1:$candidate;#; s#server 127.0.0.1:8080;#server $authority;#;
         s#root /var/www/html;#root $work/html;#" <<<"$example" >"$etc/conf.d/tarvex.conf"
    sed -i "s#^\([[:space:]]*\)listen [0-9]* default_server;#\1listen 127.0.0.1:$candidate default_server;#;
            /listen \[::\]:[0-9]* default_server;/d" "$etc/sites-available/default"
    if nginx -e "$work/error.log" -p "$work" -c "$etc/nginx.conf" 2>>"$work/nginx.err"; then
      port=$candidate
      nginx_pid=$(cat "$work/nginx.pid")
      return 0
    fi
    [ -z "$port" ] && grep -q 'Address already in use' "$work/nginx.err" || die "nginx does not start: $(cat "$work/nginx.err")"
    # The default site keeps the port it had: put it back to 80 for the next try.
    sed -i "s#listen 127.0.0.1:$candidate default_server;#listen 80 default_server;#" "$etc/sites-available/default"
  done
  die "no free port for nginx from $base"
}
# Debian's nginx.conf with its paths in the scratch folder, and run as the
# test's own user.
sed -i "s#/etc/nginx/#$etc/#g; s#^pid .*#pid $work/nginx.pid;#; /^user /d;
        s#/var/log/nginx/#$work/#g; s#^\(http {\)#\1\n\tclient_body_temp_path $work/client_body;\n\tproxy_temp_path $work/proxy;\n\tfastcgi_temp_path $work/fastcgi;\n\tuwsgi_temp_path $work/uwsgi;\n\tscgi_temp_path $work/scgi;#" \
  "$etc/nginx.conf"
grep -q "include $etc/sites-enabled/\*;" "$etc/nginx.conf" && grep -q "include $etc/conf.d/\*.conf;" "$etc/nginx.conf" ||
  die "Debian's nginx.conf no longer includes conf.d and sites-enabled"

# The guide's check, run as written, but on the test's port.
run_check() {
  local command=${check//curl -fsS/curl --resolve localhost:$port:127.0.0.1 -fsS}
  PATH="$(dirname "$record_tool"):$PATH" bash -c "${command//http:\/\/localhost\//http://localhost:$port/}" 2>&1 |
    sed "s#localhost port $port#localhost port 80#g"
}

start_nginx
before=$(run_check)
[[ $before == *"curl: (22) The requested URL returned error: 404"* ]] ||
  fail "with Debian's default site enabled the check got '$before', not the default site's 404"

# The scratch folder is the test's own: no sudo.
step=${step#sudo }
eval "${step//\/etc\/nginx\//$etc/}" || die "the guide's step fails: $step"
[ ! -e "$etc/sites-enabled/default" ] || die "the guide's step left the default site enabled"
nginx -t -e "$work/error.log" -p "$work" -c "$etc/nginx.conf" >"$work/nginx-t.log" 2>&1 ||
  fail "nginx -t: $(cat "$work/nginx-t.log")"
stop_nginx
start_nginx
after=$(run_check)
[ "$after" = "Channels/Main Menu" ] || fail "after the guide's step the check prints '$after'"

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

finish "in Debian's nginx the guide's steps pass the module's URL and nothing else"
