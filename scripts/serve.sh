#!/usr/bin/env bash
# Sets up what is missing, builds the module, host and record tool, and serves
# the example web root over HTTP. Extra arguments go to tarvex-host (see
# --help); Ctrl-C stops it.
#
#   scripts/serve.sh [--windows] [TARVEX-HOST OPTION]...
#
# --windows serves through tarvex-host.exe and TARVEX.dll under Wine (the
# win32 preset) instead of tarvex-host and tarvex.so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
windows=0
if [ "${1:-}" = --windows ]; then
  windows=1
  shift
fi
mkdir -p build
# build PRESET TARGET...
build() {
  local preset=$1
  shift
  cmake --preset "$preset" -B "build/$preset" >"build/$preset.configure.log" 2>&1 ||
    { cat "build/$preset.configure.log"; exit 1; }
  cmake --build "build/$preset" -j "$(nproc)" --target "$@"
}
build native tarvex_module tarvex-host tarvex-record
bin="$PWD/build/native/bin"
listen=127.0.0.1:8080
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  [ "${args[$i]}" = --listen ] && [ $((i + 1)) -lt ${#args[@]} ] && listen="${args[$((i + 1))]}"
done
cat <<EOT
Fetch a program record and decode it:
  curl -fsS 'http://$listen/scripts/tarvex.dll?Default&program=menu.htm' | $bin/tarvex-record decode; echo
Stop the server with Ctrl-C.
EOT
if [ "$windows" = 0 ]; then
  exec "$bin/tarvex-host" --web-root "$PWD/examples/www" "$@"
fi
build win32 tarvex_module tarvex-host
# Wine's prefix lives in the build tree; Wine sees the root directory as drive Z:.
[ -d build/win32/wineprefix ] || build/win32/wine-run.sh --boot
exec build/win32/wine-run.sh build/win32/bin/tarvex-host.exe --web-root "Z:$(echo "$PWD/examples/www" | tr / '\\')" "$@"
