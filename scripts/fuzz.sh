#!/usr/bin/env bash
# Runs every fuzz target at once for a while (600 s each unless told), from
# its seeds in tests/fuzz/corpus/ and what earlier runs found, and reports
# executions, coverage and findings per target. Ends non-zero on a finding.
#   scripts/fuzz.sh [seconds per target]
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

seconds=${1:-600}
dir=build/fuzz
mkdir -p build
if ! cmake --preset fuzz -B "$dir" >"$dir.configure.log" 2>&1 || ! cmake --build "$dir" -j "$(nproc)" >"$dir.build.log" 2>&1; then
  tail -n 60 "$dir.configure.log" "$dir.build.log"; exit 1
fi

out="$dir/tests/fuzz"
targets=()
for seeds in tests/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/findings"
  # As in the test command (tests/fuzz/CMakeLists.txt): the request path's allocation ceiling.
  options=()
  [ "$t" = fuzz_http_request ] && options=(-malloc_limit_mb=4)
  "$out/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${options[@]}" \
    -artifact_prefix="$out/findings/$t-" "$out/corpus/$t" "tests/fuzz/corpus/$t" >"$out/$t.log" 2>&1 &
done

status=0
for job in $(jobs -p); do wait "$job" || status=1; done
for t in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$out/$t.log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$out/$t.log" | tail -n 1)
  verdict=$(grep -q -E '^==[0-9]+==ERROR|^SUMMARY|property failed' "$out/$t.log" && echo "FINDING, see $out/$t.log" || echo "no finding")
  echo "$t: ${runs:-?} executions, ${cov:-no coverage line}: $verdict"
done
exit $status
