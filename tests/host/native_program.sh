#!/bin/sh
# Runs a program of the native build: native_program.sh NATIVE_BUILD_DIR PROGRAM [ARGUMENT]...
# The Windows build's end-to-end tests drive its programs with these.
build=$1
program=$build/$2
shift 2
if [ ! -x "$program" ]; then
  echo "$program is missing: the native build drives these tests; build it first with" >&2
  echo "  cmake --preset native -B build/native && cmake --build build/native" >&2
  echo "(or point TARVEX_NATIVE_BUILD_DIR at another native build tree)" >&2
  exit 1
fi
exec "$program" "$@"
