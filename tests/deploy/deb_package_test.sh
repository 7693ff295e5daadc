#!/usr/bin/env bash
# The .deb as an administrator gets it: made by CPack from this build; its
# files, modes and owners; dependencies that dpkg-shlibdeps computed and this
# machine satisfies; installed by dpkg into a scratch root; the installed unit
# accepted by systemd-analyze; the installed tarvex-host, started with the
# unit's own command line, serving a record that the installed tarvex-record
# decodes, and stopping cleanly on SIGTERM; its manual pages listing the
# options --help lists, with the defaults --help gives; removed, which keeps
# the logrotate file as dpkg keeps a changed configuration, and purged without leftovers.
# Usage: deb_package_test.sh CPACK BUILD_DIR PACKAGE_DIR
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/host_run.sh"
cpack=$1
build=$2
packages=$3
work=$PWD/deb_package_work
root=$work/root
trap stop_host EXIT
for tool in dpkg-deb dpkg-query systemd-analyze curl strings gzip; do
  command -v $tool >/dev/null || die "$tool is missing; scripts/setup.sh installs it"
done

rm -rf "$work" "$packages"/*.deb && mkdir -p "$work" || exit 1
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; die "cpack could not make the .deb"; }
debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || die "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

# Every file with its mode and owner; nothing more.
expected="-rw-r--r-- root/root ./etc/logrotate.d/tarvex-host
-rw-r--r-- root/root ./usr/lib/systemd/system/tarvex-host.service
-rw-r--r-- root/root ./usr/lib/systemd/system/tarvex-host.socket
-rw-r--r-- root/root ./usr/lib/tarvex/tarvex.so
-rw-r--r-- root/root ./usr/share/doc/tarvex/README.md
-rw-r--r-- root/root ./usr/share/doc/tarvex/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/tarvex/copyright
-rw-r--r-- root/root ./usr/share/doc/tarvex/deploy-iis.md
-rw-r--r-- root/root ./usr/share/doc/tarvex/deploy-linux.md
-rw-r--r-- root/root ./usr/share/man/man1/tarvex-record.1.gz
-rw-r--r-- root/root ./usr/share/man/man8/tarvex-host.8.gz
-rw-r--r-- root/root ./usr/share/tarvex/www/scripts/about.htm
-rw-r--r-- root/root ./usr/share/tarvex/www/scripts/kiosk/lobby.htm
-rw-r--r-- root/root ./usr/share/tarvex/www/scripts/menu.htm
-rw-r--r-- root/root ./usr/share/tarvex/www/scripts/news.htm
-rwxr-xr-x root/root ./usr/bin/tarvex-host
-rwxr-xr-x root/root ./usr/bin/tarvex-record"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "files of the .deb differ:$(diff <(echo "$expected") <(echo "$actual"))"

[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = /etc/logrotate.d/tarvex-host ] ||
  fail "the logrotate file is not a conffile"

# Computed dependencies carry the versions dpkg-shlibdeps derives from the
# symbols used; a hand-written list would not.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *"libc6 (>= "* && $depends == *"libstdc++6 (>= "* ]] || fail "Depends not computed: '$depends'"

# The scratch root's dpkg database knows the dependencies as this machine has
# them, so dpkg itself checks that they are satisfied.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" || exit 1
: >"$root/var/lib/dpkg/available"
arch=$(dpkg --print-architecture)
for name in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' | sort -u); do
  dpkg-query -s "$name:$arch" 2>/dev/null || dpkg-query -s "$name" 2>/dev/null || fail "dependency $name is not installed here"
  echo
done >"$root/var/lib/dpkg/status"
# Maintainer scripts run outside the scratch root and see DPKG_ROOT set.
dpkg=(dpkg "--root=$root" --force-not-root --force-script-chrootless --log=/dev/null)
"${dpkg[@]}" -i "$deb" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log"; die "dpkg -i failed"; }
installed=$(dpkg-query "--admindir=$root/var/lib/dpkg" -W -f='${Status}' tarvex)
[ "$installed" = "install ok installed" ] || fail "dpkg says the package is '$installed'"

# No installed program names a file by the build machine's own path: not the
# source tree's, not the build tree's (debugging information included), in
# what strings shows nor anywhere else in its bytes. A sanitizer build keeps
# them for its reports, so it is not asked.
source_tree=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${TARVEX_SANITIZED_BUILD:-}" ]; then
  for program in usr/bin/tarvex-host usr/bin/tarvex-record usr/lib/tarvex/tarvex.so; do
    for tree in "$source_tree" "$(cd "$build" && pwd)"; do
      strings "$root/$program" | grep -qF "$tree" && fail "strings finds $tree in $program"
      grep -qaF "$tree" "$root/$program" && fail "$program names $tree"
    done
  done
  help=$("$root/usr/bin/tarvex-host" --help)
  grep -qE -- '--web-root DIR .*\(default examples/www\)' <<<"$(tr -s ' \n' ' ' <<<"$help")" ||
    fail "--help gives another default web root: $(grep -A2 -- --web-root <<<"$help")"
fi

# The copyright file, and a changelog whose latest entry is this version.
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/tarvex/copyright" || fail "the copyright file is not in Debian's format"
version=$(dpkg-deb -f "$deb" Version)
latest=$(gzip -dc "$root/usr/share/doc/tarvex/changelog.gz" | head -n 1)
[[ $latest == "tarvex ($version) "* ]] || fail "the changelog starts '$latest', not with version $version"

# Each manual page lists exactly the options of the program's --help: the
# line after each .TP of the section names one.
page_entries() {
  gzip -dc "$1" | sed -n "/^\.SH $2/,/^\.SH /p" | awk 'after_tp { print $2 } { after_tp = ($0 == ".TP") }' |
    sed 's/\\-/-/g; s/^"//' | sort
}
host_help=$(cd "$work" && "$root/usr/bin/tarvex-host" --help | grep -oE '^  --[a-z-]+' | sed 's/^  //' | sort)
host_page=$(page_entries "$root/usr/share/man/man8/tarvex-host.8.gz" OPTIONS)
[ -n "$host_help" ] && [ "$host_help" = "$host_page" ] ||
  fail "tarvex-host(8) and --help list other options:$(diff <(echo "$host_help") <(echo "$host_page"))"
# option_defaults: "OPTION DEFAULT" for each option of the --help text on stdin
# that states a default of one word, "(default 30)".
option_defaults() {
  awk '/^  --/ { if (text != "") print text; text = $0; next }
       /^                      / { text = text " " $0; next }
       { if (text != "") print text; text = "" }
       END { if (text != "") print text }' |
    sed -nE 's/^ +(--[a-z-]+).*\(default ([^ :)][^ )]*)\).*/\1 \2/p'
}
# page_entry PAGE OPTION: the text of OPTION's entry in the manual page, on one
# line, without the page's markup.
page_entry() {
  gzip -dc "$1" | awk -v option="$2" '
    after_tp { gsub(/\\-/, "-"); split($0, words, " "); inside = (words[2] == option || words[2] == "\"" option) }
    { after_tp = ($0 == ".TP") }
    /^\.(TP|SH)/ { if (!after_tp) inside = 0; next }
    inside { gsub(/\\-/, "-"); sub(/^\.[A-Z]+ /, ""); gsub(/"/, ""); printf "%s ", $0 }'
}
# tarvex-host(8) gives each option the default --help gives it.
while read -r option default; do
  entry=$(page_entry "$root/usr/share/man/man8/tarvex-host.8.gz" "$option" | sed 's/default:/default/g')
  grep -qF -- "default $default" <<<"$entry" ||
    fail "tarvex-host(8) gives $option another default than --help's $default: $entry"
done < <(cd "$work" && "$root/usr/bin/tarvex-host" --help | option_defaults)
record_help=$("$root/usr/bin/tarvex-record" --help 2>&1 | grep -oE '^  (encode|decode|scan)\b' | sed 's/^  //' | sort)
record_page=$(page_entries "$root/usr/share/man/man1/tarvex-record.1.gz" COMMANDS | grep -vE '^[A-Z]')
[ -n "$record_help" ] && [ "$record_help" = "$record_page" ] ||
  fail "tarvex-record(1) and --help list other commands:$(diff <(echo "$record_help") <(echo "$record_page"))"

# The unit as installed: systemd-analyze loads it from the scratch root,
# beside systemd's own units that it refers to, and finds its programs there.
unit=$root/usr/lib/systemd/system/tarvex-host.service
cp -Rn /usr/lib/systemd/system/. "$root/usr/lib/systemd/system/" || exit 1
systemd-analyze verify --man=no "--root=$root" tarvex-host.service tarvex-host.socket >"$work/verify.log" 2>&1
status=$?
[ $status -eq 0 ] && [ ! -s "$work/verify.log" ] ||
  fail "systemd-analyze verify (exit $status): $(cat "$work/verify.log")"
# With the guide's drop-ins for the service and the socket, as systemctl
# edit would save them.
guide=$(cd "$(dirname "$0")/../.." && pwd)/docs/deploy-linux.md
drop_ins=$(awk '/^```ini$/ { fenced = 1; block++; next } fenced && /^```$/ { fenced = 0 } fenced { print block "\t" $0 }' "$guide")
for unit_name in tarvex-host.service tarvex-host.socket; do
  section=Service
  [ "$unit_name" = tarvex-host.socket ] && section=Socket
  block=$(awk -F'\t' -v section="[$section]" '$2 == section { print $1; exit }' <<<"$drop_ins")
  [ -n "$block" ] || { fail "the guide has no drop-in for $unit_name"; continue; }
  mkdir -p "$root/etc/systemd/system/$unit_name.d" || exit 1
  awk -F'\t' -v block="$block" '$1 == block { print $2 }' <<<"$drop_ins" >"$root/etc/systemd/system/$unit_name.d/override.conf"
done
systemd-analyze verify --man=no "--root=$root" tarvex-host.service tarvex-host.socket >"$work/verify-drop-ins.log" 2>&1 &&
  [ ! -s "$work/verify-drop-ins.log" ] || fail "with the guide's drop-ins: $(cat "$work/verify-drop-ins.log")"
rm -r "$root/etc/systemd" || exit 1
# Looser sandboxing would raise the exposure above 2.0 (the threshold counts tenths).
systemd-analyze security --offline=yes "--root=$root" --threshold=20 tarvex-host.service >"$work/security.log" 2>&1 ||
  fail "systemd-analyze security: $(grep -E '✗|Overall' "$work/security.log")"
grep -Eq '@[A-Z_]+@' "$unit" && fail "the installed unit still holds a placeholder: $(grep -E '@[A-Z_]+@' "$unit")"

# The unit's ExecStart, with its programs in the scratch root and the settings
# a drop-in would give: the example web root, a free port, no request log.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ -n "$exec_start" ] || die "the unit has no ExecStart"
TARVEX_HOST_WEB_ROOT=$root/usr/share/tarvex/www
TARVEX_HOST_LISTEN=127.0.0.1:0
TARVEX_HOST_OPTIONS=--quiet
eval "set -- ${exec_start//\/usr\//$root/usr/}"
start_host "$work" "$@" || die "the unit's command line does not start the host"
answer=$(fetch_program "$host_url?Default&program=menu.htm" "$root/usr/bin/tarvex-record")
[ "$answer" = "200 application/live Channels/Main Menu" ] || fail "menu.htm: $answer"
stop_host || fail "tarvex-host exited $? on SIGTERM: $(cat "$work/host.err")"

# Installing the same package again is an upgrade to the maintainer scripts
# (their second argument is set), which restarts a running service.
"${dpkg[@]}" -i "$deb" >"$work/dpkg-reinstall.log" 2>&1 || { cat "$work/dpkg-reinstall.log"; fail "dpkg -i again failed"; }

# apt remove: the programs go, the configuration stays (state rc) until a purge.
"${dpkg[@]}" --remove tarvex >"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log"; fail "dpkg --remove failed"; }
removed=$(dpkg-query "--admindir=$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' tarvex)
[ "$removed" = "rc " ] || fail "after a removal dpkg says '$removed', not rc"
[ -f "$root/etc/logrotate.d/tarvex-host" ] || fail "a removal took the logrotate file too"
[ -z "$(cd "$root" && find usr -path '*tarvex*' ! -type d)" ] || fail "a removal left programs"
"${dpkg[@]}" --purge tarvex >"$work/dpkg-purge.log" 2>&1 || { cat "$work/dpkg-purge.log"; fail "dpkg --purge failed"; }
left=$(cd "$root" && find . -path ./var -prune -o -path '*tarvex*' ! -type d -print)
[ -z "$left" ] || fail "left after purging: $left"

finish "the .deb installs, serves and goes away cleanly"
