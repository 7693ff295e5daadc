#!/usr/bin/env bash
# install.cmd and uninstall.cmd run by Wine's cmd.exe, with stand-ins for the
# system programs they call (fltmc, dism, powershell, appcmd, icacls): given
# the site and the scripts folder of the IIS guide, they work out the other
# values as the guide states them, and call exactly the guide's commands with
# them, in order; install.cmd stops at a failed step but not at dism, while
# uninstall.cmd goes on; both refuse to run without administrator rights or
# without their two arguments. cmd's own commands (copy, del) are checked by
# their effect on TARVEX.dll.
# Usage: iis_scripts_test.sh RUNNER WINEPREFIX STUB GUIDE INSTALL_CMD UNINSTALL_CMD TARVEX_DLL
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/iis_guide.sh"
runner=$1
prefix=$2
stub=$3
guide=$4
install=$5
uninstall=$6
dll=$7
work=$PWD/iis_scripts_work
rm -rf "$work" && mkdir -p "$work" || exit 1
cp "$install" "$uninstall" "$dll" "$work/" || exit 1
for program in fltmc dism powershell icacls; do
  cp "$stub" "$work/$program.exe" || exit 1
done
mkdir -p "$prefix/drive_c/windows/system32/inetsrv" && cp "$stub" "$prefix/drive_c/windows/system32/inetsrv/appcmd.exe" ||
  exit 1

# The values the guide has the reader set, as NAME=VALUE lines.
values=$(tr -d '\r' <"$guide" | sed -n 's/^set "\([A-Z]*\)=\(.*\)"$/\1=\2/p')
value() { sed -n "s/^$1=//p" <<<"$values"; }
site=$(value SITE)
folder=$(value FOLDER)
[ -n "$site" ] && [ -n "$folder" ] || { echo "FAIL: the guide sets no SITE and FOLDER" >&2; exit 1; }
installed=$prefix/drive_c/${folder#C:\\}
installed=${installed//\\//}/TARVEX.dll

# What the stand-ins log for a section of the guide: the admin check, then the
# section's commands that are programs, with the guide's values put in and
# without the program's name.
expected_calls() {
  echo
  guide_commands "$guide" "$1" | awk '$1 != "if" && $1 != "copy" && $1 != "del"' |
    while IFS= read -r line; do
      line=${line//%windir%/C:\\windows}
      while IFS='=' read -r name text; do
        line=${line//%$name%/$text}
      done <<<"$values"
      echo "${line#* }"
    done
}
install_calls=$(expected_calls "## Installing step by step")
removal_calls=$(expected_calls "### Removing step by step")

# script|site|scripts folder (either left out when empty)|the call that fails
# (0: none)|exit status|calls made (all, or a count)|TARVEX.dll afterwards
cases=(
  "install.cmd|$site|$folder|0|0|all|there"
  "uninstall.cmd|$site|$folder|0|0|all|gone"
  "install.cmd|$site|$folder\\|0|0|all|there"
  "install.cmd|$site|$folder|2|0|all|there"
  "install.cmd|$site|$folder|5|1|5|there"
  "uninstall.cmd|$site|$folder|3|1|all|gone"
  "install.cmd|$site|$folder|1|1|1|gone"
  "install.cmd|$site||0|2|0|gone"
  "uninstall.cmd|||0|2|0|gone"
)
log=$work/commands.log
for case in "${cases[@]}"; do
  IFS='|' read -r script site_argument folder_argument fail_at status calls dll_state <<<"$case"
  arguments=()
  [ -n "$site_argument" ] && arguments+=("$site_argument")
  [ -n "$folder_argument" ] && arguments+=("$folder_argument")
  what="$script ${arguments[*]} (failing call $fail_at)"
  rm -f "$log"
  [ "$dll_state" = gone ] && [ "$script" = install.cmd ] && rm -f "$installed"
  (cd "$work" && TARVEX_COMMAND_LOG="Z:$log" TARVEX_COMMAND_FAIL_AT=$fail_at "$runner" cmd /c "$script" "${arguments[@]}" \
    >"$work/out" 2>&1)
  actual_status=$?
  [ $actual_status -eq "$status" ] || fail "$what: exit status $actual_status, expected $status: $(cat "$work/out")"
  want=$install_calls
  [ "$script" = uninstall.cmd ] && want=$removal_calls
  [ "$calls" = all ] || want=$(head -n "$calls" <<<"$want")
  got=
  [ -f "$log" ] && got=$(tr -d '\r' <"$log")
  [ "$got" = "$want" ] || fail "$what: the calls (>) are not the guide's (<):
$(diff <(echo "$want") <(echo "$got"))"
  if [ "$dll_state" = there ]; then
    cmp -s "$dll" "$installed" || fail "$what: TARVEX.dll was not copied to $folder"
  elif [ -e "$installed" ]; then
    fail "$what: TARVEX.dll is in $folder"
  fi
done

finish "the scripts call the guide's commands with the guide's values"
