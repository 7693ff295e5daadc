#!/usr/bin/env bash
# The package's maintainer scripts as dpkg runs them on a machine with a
# running systemd: each in a mount namespace of its own where
# /run/systemd/system exists, with a systemctl that only writes down how it
# was called. An upgrade, and the reinstall of the same version, restart a
# running service; a first install starts nothing; a removal disables the
# service and its socket. Without systemd they call nothing.
# Usage: maintainer_scripts_test.sh DEPLOY_DIR
set -uo pipefail
source "$(dirname "$0")/checks.sh"
scripts=$1
work=$PWD/maintainer_scripts_work
rm -rf "$work" && mkdir -p "$work/bin" || exit 1
cat >"$work/bin/systemctl" <<'STUB'
#!/bin/sh
echo "systemctl $*" >>"$SYSTEMCTL_CALLS"
STUB
chmod +x "$work/bin/systemctl"
if ! unshare -m sh -c 'mount -t tmpfs tmpfs /run' 2>"$work/unshare.err"; then
  echo "SKIPPED: no mount namespace here ($(cat "$work/unshare.err"))"
  exit 77
fi

# run_script SYSTEMD SCRIPT ARGS...: the calls SCRIPT made, one a line.
run_script() {
  local systemd=$1 script=$2
  shift 2
  : >"$work/calls"
  SYSTEMCTL_CALLS=$work/calls PATH="$work/bin:$PATH" unshare -m sh -c '
    mount -t tmpfs tmpfs /run && { [ "$0" = no ] || mkdir -p /run/systemd/system; } && exec sh "$@"' \
    "$systemd" "$scripts/$script" "$@" || echo "exit $?"
  cat "$work/calls"
}

cases=(
  "postinst configure|systemctl daemon-reload"
  "postinst configure 1.0.0.0|systemctl daemon-reload;systemctl try-restart tarvex-host.service"
  "postinst configure 1.0.0.1|systemctl daemon-reload;systemctl try-restart tarvex-host.service"
  "prerm upgrade 1.0.0.1|"
  "prerm remove|systemctl disable --now tarvex-host.socket tarvex-host.service"
  "postrm upgrade 1.0.0.1|"
  "postrm remove|systemctl daemon-reload"
)
for case in "${cases[@]}"; do
  call=${case%%|*}
  expected=${case#*|}
  # shellcheck disable=SC2086
  actual=$(run_script yes $call | paste -sd ';')
  [ "$actual" = "$expected" ] || fail "$call with systemd: '$actual', not '$expected'"
  # shellcheck disable=SC2086
  actual=$(run_script no $call | paste -sd ';')
  [ -z "$actual" ] || fail "$call without systemd: '$actual'"
done

finish "the maintainer scripts restart on upgrade and disable on removal"
