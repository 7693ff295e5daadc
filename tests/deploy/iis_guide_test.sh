#!/usr/bin/env bash
# The IIS guide and its scripts say the same: the command lines of the guide's
# section "Installing step by step" are, one for one and in order, the step
# lines of install.cmd, and those of "Removing step by step" the step lines of
# uninstall.cmd; every variable a command uses is one that the guide tells the
# reader to set, and one that the script sets; and on each of the guide's two
# paths, x64 and x86, the pool's setting is the one install.cmd gives it.
# The guide's other commands and warnings are checked where a reader meets
# them: quoting, Read left off, fresh-file checks, the upgrade's order, the web
# root's trailing backslash, and what to do after install.cmd failed.
# Usage: iis_guide_test.sh GUIDE INSTALL_CMD UNINSTALL_CMD
set -uo pipefail
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/iis_guide.sh"
guide=$1
install=$2
uninstall=$3

# variables: the names of the %NAME% variables in the lines on stdin.
variables() {
  grep -o '%[A-Za-z_][A-Za-z0-9_]*%' | tr -d '%' | sort -u
}

# set_variables: the names that the set "NAME=..." commands on stdin give a value.
set_variables() {
  grep -o 'set "[A-Za-z_][A-Za-z0-9_]*=' | sed 's/^set "//; s/=$//' | sort -u
}

compare() {
  local what=$1 heading=$2 script=$3 from_guide from_script
  from_guide=$(guide_commands "$guide" "$heading")
  from_script=$(script_steps "$script")
  [ -n "$from_guide" ] || fail "$what: the guide has no commands under '$heading'"
  [ -n "$from_script" ] || fail "$what: $(basename "$script") has no lines between 'rem Steps' and 'rem End of steps'"
  [ "$from_guide" = "$from_script" ] ||
    fail "$what: the guide's commands (<) and $(basename "$script") (>) differ:
$(diff <(echo "$from_guide") <(echo "$from_script"))"

  # windir is Windows' own; the rest must be set by the reader and the script.
  local reader script_sets
  reader=$(tr -d '\r' <"$guide" | set_variables)
  script_sets=$(tr -d '\r' <"$script" | set_variables)
  for name in $(echo "$from_guide" | variables); do
    [ "$name" = windir ] && continue
    grep -qx "$name" <<<"$reader" || fail "$what: the guide uses %$name% but never says to set it"
    grep -qx "$name" <<<"$script_sets" || fail "$what: $(basename "$script") uses %$name% but never sets it"
  done
}

compare install "## Installing step by step" "$install"

# The guide sets WOW64 right after BITS; install.cmd sets both on one line.
for bits in x64 x86; do
  from_guide=$(tr -d '\r' <"$guide" | awk -v bits="$bits" '
    $0 == "set \"BITS=" bits "\"" { getline; print; exit }' | sed -n 's/^set "WOW64=\(.*\)"$/\1/p')
  from_script=$(tr -d '\r' <"$install" | sed -n "s/^if \/i \"%BITS%\"==\"$bits\" (set \"BITS=$bits\" & set \"WOW64=\(.*\)\")$/\1/p")
  [ -n "$from_guide" ] || fail "the guide's $bits path sets no WOW64 after BITS=$bits"
  [ -n "$from_script" ] || fail "install.cmd sets no WOW64 for $bits"
  [ "$from_guide" = "$from_script" ] ||
    fail "for $bits the guide sets WOW64=$from_guide, install.cmd WOW64=$from_script"
done
compare removal "### Removing step by step" "$uninstall"

# A value that may hold a space (a site, a folder, a web root) reaches each
# command inside double quotes, so that the command gets it as one argument.
for section in "## Installing step by step" "### Removing step by step" "## Upgrading: replacing TARVEX.dll" \
               "## Checking the installation"; do
  commands=$(guide_commands "$guide" "$section")
  [ -n "$commands" ] || fail "the guide has no commands under '$section'"
  unquoted=$(sed 's/"[^"]*"//g' <<<"$commands" | grep -E '%(SITE|FOLDER|NAME|WEBROOT)%')
  [ -z "$unquoted" ] || fail "under '$section' a value stands outside quotes: $unquoted"
done

# The scripts folder executes TARVEX.dll and serves no file as it is: the
# handlers' access policy grants Script and Execute, never Read, in the
# script and the guide alike, and step 6 says why Read stays off.
for file in "$guide" "$install"; do
  policy=$(tr -d '\r' <"$file" | grep -o '/accessPolicy:[^ ]*' | sort -u)
  [ "$policy" = /accessPolicy:Script,Execute ] || fail "$(basename "$file") grants '$policy'"
done
step6=$(tr -d '\r' <"$guide" | awk '/^### 6\. /{on=1; next} on && /^### /{exit} on')
grep -q 'clear \*Read\*' <<<"$step6" || fail "step 6 no longer says to clear Read"
grep -q 'Leave \*Read\* off' <<<"$step6" && grep -q 'program="..."' <<<"$step6" ||
  fail "step 6 no longer says why Read must stay off"

# Each check fetches into a file removed first, and decodes it only when the
# fetch succeeded: a failed fetch must not decode an old record. curl fails
# on an HTTP error status.
checks=$(guide_commands "$guide" "## Checking the installation")
fetches=$(grep -cE '^(curl\.exe|powershell) ' <<<"$checks")
[ "$fetches" -eq 2 ] || fail "the check has $fetches fetches, not curl's and PowerShell's"
[ "$(grep -c '^del record\.bin 2>nul$' <<<"$checks")" -eq "$fetches" ] || fail "not every fetch removes record.bin first"
while IFS= read -r fetch; do
  [[ $fetch == *"&& %BITS%\tarvex-record.exe decode < record.bin" ]] || fail "a fetch decodes even when it failed: $fetch"
  [[ $fetch == powershell* || $fetch == "curl.exe -fsS "* ]] || fail "curl does not fail on an error status: $fetch"
done < <(grep -E '^(curl\.exe|powershell) ' <<<"$checks")
grep -q 'Invoke-WebRequest' <<<"$checks" && fail "the check needs PowerShell 3.0, which Windows Server 2008 R2 lacks"
grep -qF 'curl.exe -fsS -o record.bin' "$install" || fail "install.cmd suggests another check than the guide's"

# A DLL in use cannot be overwritten: the upgrade stops the pool, copies,
# then starts the pool, in that order.
upgrade=$(guide_commands "$guide" "## Upgrading: replacing TARVEX.dll" |
  awk '{ sub(/.*\\appcmd\.exe /, "appcmd "); print $1, $2 }' | tr '\n' ' ')
[ "$upgrade" = "appcmd stop copy /y appcmd start " ] ||
  fail "the upgrade's commands are not stop the pool, copy, start the pool: $upgrade"

# A web root typed with a backslash at its end doubles the separator; step 3
# says so where the reader types it.
step3=$(tr -d '\r' <"$guide" | awk '/^### 3\. /{on=1; next} on && /^### /{exit} on')
grep -q 'without a backslash at its end' <<<"$step3" || fail "step 3 no longer warns of a backslash at the web root's end"

# A run that failed half-way cannot be run again over itself: install.cmd says
# to undo it with uninstall.cmd first.
tr -d '\r' <"$install" | sed -n '/^:failed$/,/^exit/p' | grep -q 'run uninstall.cmd' ||
  fail "install.cmd's failure message does not say to run uninstall.cmd before running it again"

finish "the guide's commands are the scripts' steps"
