#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test of the native, asan,
# win32 and win64 presets (the last two under Wine; win64 compares its DLL with
# the win32 build's, so it comes after it), the fuzz preset's targets for a
# bounded time each (scripts/fuzz.sh runs them long) and the suite under
# ThreadSanitizer (tsan). Ends non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

jobs=$(nproc)
status=0
summary=()
for preset in native asan win32 win64 fuzz tsan; do
  dir="build/$preset"
  echo "=== $preset: configure and build"
  mkdir -p build
  if ! cmake --preset "$preset" -B "$dir" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; status=1; summary+=("$preset: configure failed"); continue
  fi
  if ! cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1; then
    tail -n 60 "$dir.build.log"; status=1; summary+=("$preset: build failed"); continue
  fi
  echo "=== $preset: tests"
  if ctest --test-dir "$dir" -j "$jobs" --output-on-failure; then
    summary+=("$preset: passed")
  else
    status=1; summary+=("$preset: FAILED")
  fi
  if [ "$preset" = win32 ] || [ "$preset" = win64 ]; then
    # Each one's own verdict shows that the Windows programs really ran under
    # Wine; a comparison that had nothing to compare with says so.
    awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
         /^\[  (PASSED|FAILED)  \]/ { print "  under Wine: " name ": " $0 }
         /^(-- )?SKIPPED: / { print "  skipped: " name ": " $0 }' \
      "$dir/Testing/Temporary/LastTest.log" || true
  fi
done

echo "=== summary"
printf '  %s\n' "${summary[@]}"
exit $status
