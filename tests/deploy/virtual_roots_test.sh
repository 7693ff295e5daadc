#!/usr/bin/env bash
# The registry template of the IIS guide, read by the module itself: with its
# web root replaced by the example web root (the one edit the guide asks for),
# the native module, reading the file as its registry, serves the example
# scripts. A wrong key, value name or form of the value gives empty answers.
# The host is given an empty web root of its own, so only the template can
# lead the module to the scripts.
# Usage: virtual_roots_test.sh TEMPLATE HOST MODULE RECORD_TOOL WEB_ROOT
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/host_run.sh"
template=$1
host=$2
module=$3
record_tool=$4
web_root=$5
work=$PWD/virtual_roots_work
trap stop_host EXIT
rm -rf "$work" && mkdir -p "$work/empty" || exit 1

placeholder='C:\\\\inetpub\\\\wwwroot,,201'
grep -q "$placeholder" "$template" || die "the template holds no C:\\\\inetpub\\\\wwwroot,,201 to replace"
escaped=${web_root//\\/\\\\}
sed "s#$placeholder#${escaped//#/\\#},,201#" "$template" >"$work/virtual-roots.reg" || exit 1

TARVEX_REGISTRY=$work/virtual-roots.reg start_host "$work" \
  "$host" --module "$module" --web-root "$work/empty" --listen 127.0.0.1:0 --quiet || die "tarvex-host does not start"
answer=$(fetch_program "$host_url?Default&program=menu.htm" "$record_tool")
stop_host || fail "tarvex-host exited $?"
[ "$answer" = "200 application/live Channels/Main Menu" ] || fail "menu.htm: $answer"
finish "the template's value gives the module its web root"
