#!/usr/bin/env bash
# The Linux guide and the package say the same: the guide's drop-in gives
# all options in one TARVEX_HOST_OPTIONS line (a second one would replace
# the first), which tarvex-host accepts, with the access log where the unit
# may write and logrotate rotates; the settings table names the unit's
# settings with their defaults; the socket listens where the guide says;
# upgrades restart as postinst does; the unit starts once the network is up;
# the guide says the host passes its --url; and no check in any guide or script
# fetches with curl without -f, which would pass an error page, or nothing,
# to the decoder. The README says on what tarvex is built, what setup.sh
# does as root, and how serve.sh stops.
# Usage: linux_guide_test.sh SOURCE_TREE HOST
set -uo pipefail
source "$(dirname "$0")/checks.sh"
tree=$1
host=$2
guide=$tree/docs/deploy-linux.md
unit=$tree/deploy/linux/tarvex-host.service.in
socket=$tree/deploy/linux/tarvex-host.socket
rotation=$tree/deploy/linux/tarvex-host.logrotate

ini=$(awk '/^```ini$/ { fenced = 1; next } fenced && /^```$/ { fenced = 0 } fenced' "$guide")
options_lines=$(grep -c 'TARVEX_HOST_OPTIONS=' <<<"$ini")
[ "$options_lines" -eq 1 ] || fail "the guide's drop-ins set TARVEX_HOST_OPTIONS $options_lines times; each replaces the last"
options=$(sed -n 's/^Environment="TARVEX_HOST_OPTIONS=\(.*\)"$/\1/p' <<<"$ini")
[ -n "$options" ] || fail "the guide's drop-in has no quoted TARVEX_HOST_OPTIONS line"
# shellcheck disable=SC2086
"$host" $options --help >/dev/null 2>"$PWD/linux_guide_options.err" ||
  fail "tarvex-host refuses the guide's options: $(cat "$PWD/linux_guide_options.err")"
log=$(sed -n 's/.*--access-log \([^ ]*\).*/\1/p' <<<"$options")
logs_directory=$(sed -n 's/^LogsDirectory=//p' "$unit")
[ -n "$logs_directory" ] && [ "$(dirname "$log")" = "/var/log/$logs_directory" ] ||
  fail "the guide's --access-log $log is not in the unit's LogsDirectory=$logs_directory"
pattern=$(sed -n 's/ {$//p' "$rotation" | head -n 1)
# shellcheck disable=SC2053
[[ $log == $pattern ]] || fail "logrotate rotates $pattern, not the guide's $log"
grep -q -- '--trusted-proxy 127.0.0.1' <<<"$options" || fail "the guide's drop-in does not trust nginx's address"

# The settings table against the unit's defaults.
for name in TARVEX_HOST_WEB_ROOT TARVEX_HOST_LISTEN TARVEX_HOST_OPTIONS; do
  default=$(sed -n "s/^Environment=$name=//p" "$unit")
  row=$(grep "^| \`$name\` |" "$guide")
  [ -n "$row" ] || { fail "the settings table lacks $name"; continue; }
  if [ -z "$default" ]; then
    [[ $row == "| \`$name\` | empty |"* ]] || fail "the table's default of $name is not empty: $row"
  else
    [[ $row == "| \`$name\` | \`$default\` |"* ]] || fail "the table's default of $name is not $default: $row"
  fi
done

listen=$(sed -n 's/^ListenStream=//p' "$socket")
grep -qF "The socket listens on \`$listen\`" "$guide" || fail "the guide does not say the socket listens on $listen"
grep -qx 'ListenStream=' <<<"$ini" || fail "the guide's socket drop-in does not clear the packaged ListenStream first"
grep -qF 'systemctl try-restart tarvex-host.service' "$tree/deploy/linux/postinst" &&
  grep -qF '(`systemctl try-restart`)' "$guide" || fail "the guide's upgrade and postinst differ"
grep -qx '## Upgrading' "$guide" || fail "the Linux guide has no upgrade section"
grep -q '^## Upgrading' "$tree/docs/deploy-iis.md" || fail "the IIS guide has no upgrade section"
grep -qx 'sudo apt purge tarvex' "$guide" || fail "the guide does not say how to purge"

# A host bound to an address other than the loopback one must start after the
# network is up, or it gives up on an address that does not exist yet.
grep -qx 'Wants=network-online.target' "$unit" && grep -qx 'After=network-online.target' "$unit" ||
  fail "the unit does not wait for network-online.target"
grep -q '^After=network\.target' "$unit" && fail "the unit still starts after network.target alone"
# The host passes its --url to the module; the guide must not say that the
# first request's spelling fixes the scripts folder.
grep -qF 'tarvex-host always hands it its own `--url` as that URL' "$guide" ||
  fail "the guide no longer says that tarvex-host passes its --url"

# The README says on what it is built and what setup.sh does as root before
# anyone runs it, and how serve.sh stops.
readme=$(tr '\n' ' ' <"$tree/README.md")
for said in 'The supported build system is Debian 12' 'dpkg --add-architecture i386' 'Wine (64-bit and 32-bit)' \
            '`scripts/serve.sh` serves in the foreground: Ctrl-C'; do
  grep -qF -- "$said" <<<"$readme" || fail "the README no longer says '$said'"
done
grep -qF 'dpkg --add-architecture i386' "$tree/scripts/setup.sh" || fail "setup.sh no longer adds i386 as the README says"

# Checks fail on an error status, in every guide and script that gives one.
for file in "$tree"/docs/*.md "$tree/README.md" "$tree/scripts/serve.sh" "$tree/deploy/iis/install.cmd"; do
  silent=$(grep -nE 'curl(\.exe)? +-s( |$)' "$file")
  [ -z "$silent" ] || fail "$(basename "$file") fetches without -f: $silent"
done

finish "the Linux guide's settings, drop-ins and checks are the package's"
