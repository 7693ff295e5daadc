#!/usr/bin/env bash
# Sets up what is missing, builds the native module, host and record tool, and
# serves the example web root over HTTP. Extra arguments go to tarvex-host
# (see --help); Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
mkdir -p build
cmake --preset native -B build/native >build/native.configure.log 2>&1 || { cat build/native.configure.log; exit 1; }
cmake --build build/native -j "$(nproc)" --target tarvex_module tarvex-host tarvex-record
bin="$PWD/build/native/bin"
listen=127.0.0.1:8080
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  [ "${args[$i]}" = --listen ] && [ $((i + 1)) -lt ${#args[@]} ] && listen="${args[$((i + 1))]}"
done
cat <<EOT
Fetch a program record and decode it:
  curl -s 'http://$listen/scripts/tarvex.dll?Default&program=menu.htm' | $bin/tarvex-record decode; echo
EOT
exec "$bin/tarvex-host" --web-root "$PWD/examples/www" "$@"
