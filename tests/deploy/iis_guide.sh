# Shell functions for the tests of the IIS guide and its scripts. Source it.

# guide_commands GUIDE HEADING: the lines inside ```bat fences from HEADING to
# the next heading of its level or above, without their indentation.
guide_commands() {
  tr -d '\r' <"$1" | awk -v heading="$2" '
    !inside && $0 == heading { inside = 1; level = index(heading, " ") - 1; next }
    !inside { next }
    !fenced && match($0, /^#+ /) && RLENGTH - 1 <= level { exit }
    { line = $0; sub(/^[ \t]+/, "", line) }
    line ~ /^```/ { fenced = !fenced && line == "```bat"; next }
    fenced { print line }'
}

# script_steps FILE: the lines between "rem Steps" and "rem End of steps",
# without comments and the scripts' own error checks.
script_steps() {
  tr -d '\r' <"$1" | awk '
    $0 == "rem Steps" { inside = 1; next }
    $0 == "rem End of steps" { inside = 0 }
    !inside || $0 == "" || $0 ~ /^rem( |$)/ || $0 ~ /^if errorlevel / { next }
    { print }'
}
