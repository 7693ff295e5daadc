#!/usr/bin/env bash
# install.cmd and uninstall.cmd run by Wine's cmd.exe, with stand-ins for the
# system programs they call (fltmc, dism, powershell, appcmd, icacls): given
# the site and the scripts folder of the IIS guide, they work out the other
# values as the guide states them, and call exactly the guide's commands with
# them, in order; install.cmd stops at a failed step but not at dism, while
# uninstall.cmd goes on; both refuse to run without administrator rights or
# without their two arguments. Both of the guide's paths are run: install.cmd
# given x64 or x86 takes that folder's TARVEX.dll and makes a pool of that
# bitness with the guide's values of that path, and without the bitness it
# takes the one of the Windows it runs on, DETECTED (x64 in a 64-bit prefix,
# also from its 32-bit cmd.exe; x86 in a 32-bit one). cmd's own commands
# (copy, del) are checked by their effect on TARVEX.dll.
# Usage: iis_scripts_test.sh RUNNER WINEPREFIX STUB GUIDE INSTALL_CMD UNINSTALL_CMD DETECTED
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/iis_guide.sh"
runner=$1
prefix=$2
stub=$3
guide=$4
install=$5
uninstall=$6
detected=$7
work=$PWD/iis_scripts_work
rm -rf "$work" && mkdir -p "$work/x64" "$work/x86" || exit 1
cp "$install" "$uninstall" "$work/" || exit 1
# Stand-ins for the two DLLs, told apart by their bytes.
for bits in x64 x86; do
  printf 'TARVEX.dll for %s\n' $bits >"$work/$bits/TARVEX.dll"
done
for program in fltmc dism powershell icacls; do
  cp "$stub" "$work/$program.exe" || exit 1
done
# A 32-bit cmd.exe of a 64-bit prefix finds system32 in syswow64.
for system in system32 syswow64; do
  [ $system = system32 ] || [ -d "$prefix/drive_c/windows/$system" ] || continue
  mkdir -p "$prefix/drive_c/windows/$system/inetsrv" && cp "$stub" "$prefix/drive_c/windows/$system/inetsrv/appcmd.exe" ||
    exit 1
done

# The values the guide has the reader set, as NAME=VALUE lines: those of
# every path, and for each bitness the WOW64 that follows its BITS.
all_values=$(tr -d '\r' <"$guide" | sed -n 's/^set "\([A-Z0-9]*\)=\(.*\)"$/\1=\2/p')
path_values() {
  awk -F= -v bits="$1" '$1 == "BITS" { on = $2 == bits } $1 == "BITS" || $1 == "WOW64" { if (on) print; next } { print }' \
    <<<"$all_values"
}
value() { sed -n "s/^$1=//p" <<<"$(path_values x64)"; }
site=$(value SITE)
folder=$(value FOLDER)
for bits in x64 x86; do
  [ "$(path_values $bits | grep -c '^BITS=\|^WOW64=')" -eq 2 ] ||
    { echo "FAIL: the guide gives no BITS=$bits with its WOW64" >&2; exit 1; }
done
[ -n "$site" ] && [ -n "$folder" ] || { echo "FAIL: the guide sets no SITE and FOLDER" >&2; exit 1; }
installed=$prefix/drive_c/${folder#C:\\}
installed=${installed//\\//}/TARVEX.dll

# What the stand-ins log for a section of the guide on the path of a bitness:
# the admin check, then the section's commands that are programs, with that
# path's values put in and without the program's name.
expected_calls() {
  local values
  values=$(path_values "$2")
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

# A 64-bit prefix has a 32-bit cmd.exe too, whose PROCESSOR_ARCHITECTURE is
# x86: install.cmd still takes the system's x64 there.
shells=(cmd)
[ "$detected" = x64 ] && shells+=('C:\windows\syswow64\cmd.exe')

# script|site|scripts folder|bitness (each left out when empty)|the call that
# fails (0: none)|exit status|calls made (all, or a count)|TARVEX.dll afterwards
# (the bitness's stand-in, or gone)
cases=(
  "install.cmd|$site|$folder|x64|0|0|all|x64"
  "install.cmd|$site|$folder|x86|0|0|all|x86"
  "install.cmd|$site|$folder|X86|0|0|all|x86"
  "install.cmd|$site|$folder||0|0|all|$detected"
  "uninstall.cmd|$site|$folder||0|0|all|gone"
  "install.cmd|$site|$folder\\|x64|0|0|all|x64"
  "install.cmd|$site|$folder|x86|2|0|all|x86"
  "install.cmd|$site|$folder|x64|5|1|5|x64"
  "uninstall.cmd|$site|$folder||3|1|all|gone"
  "install.cmd|$site|$folder|x64|1|1|1|gone"
  "install.cmd|$site|$folder|ia64|0|2|0|gone"
  "install.cmd|$site|||0|2|0|gone"
  "uninstall.cmd||||0|2|0|gone"
)
log=$work/commands.log
for shell in "${shells[@]}"; do
  for case in "${cases[@]}"; do
    IFS='|' read -r script site_argument folder_argument bits_argument fail_at status calls dll_state <<<"$case"
    # The other shell only for what depends on it: finding the bitness.
    [ "$shell" != cmd ] && { [ -n "$bits_argument" ] || [ "$script" = uninstall.cmd ]; } && continue
    arguments=()
    [ -n "$site_argument" ] && arguments+=("$site_argument")
    [ -n "$folder_argument" ] && arguments+=("$folder_argument")
    [ -n "$bits_argument" ] && arguments+=("$bits_argument")
    what="$shell $script ${arguments[*]} (failing call $fail_at)"
    rm -f "$log"
    [ "$script" = install.cmd ] && rm -f "$installed"
    (cd "$work" &&
      TARVEX_COMMAND_LOG="Z:$log" TARVEX_COMMAND_FAIL_AT=$fail_at "$runner" "$shell" /c "$script" "${arguments[@]}" \
        >"$work/out" 2>&1)
    actual_status=$?
    [ $actual_status -eq "$status" ] || fail "$what: exit status $actual_status, expected $status: $(cat "$work/out")"
    path=$dll_state
    [ "$path" = gone ] && path=x64  # no path's values reach the calls made
    want=$(expected_calls "## Installing step by step" $path)
    [ "$script" = uninstall.cmd ] && want=$(expected_calls "### Removing step by step" $path)
    [ "$calls" = all ] || want=$(head -n "$calls" <<<"$want")
    got=
    [ -f "$log" ] && got=$(tr -d '\r' <"$log")
    [ "$got" = "$want" ] || fail "$what: the calls (>) are not the guide's (<):
$(diff <(echo "$want") <(echo "$got"))"
    if [ "$dll_state" = gone ]; then
      [ -e "$installed" ] && fail "$what: TARVEX.dll is in $folder"
    else
      cmp -s "$work/$dll_state/TARVEX.dll" "$installed" || fail "$what: $dll_state\\TARVEX.dll was not copied to $folder"
    fi
  done
done

finish "the scripts call the guide's commands with the guide's values on the x64 and the x86 path"
