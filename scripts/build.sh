#!/usr/bin/env bash
# Configures and builds one tree. Usage: scripts/build.sh [--sanitize]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  dir="$root/build-sanitize"
  extra=(-DTRAMVUE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  # The sanitizer tree builds with clang where the machine has it (setup.sh
  # installs it): it compiles the instrumented code in about two thirds of
  # gcc's time, and a second compiler's warnings come with it.
  if cc=$(command -v clang) && cxx=$(command -v clang++); then
    extra+=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
    # A tree configured with another compiler starts afresh: CMake would drop
    # the options above along with its cache.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$dir/CMakeCache.txt"; then
      rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
  fi
fi
# Build output goes to stderr; the tree's folder is the one line on stdout.
cmake -S "$root" -B "$dir" -G Ninja "${extra[@]}" >&2
cmake --build "$dir" >&2
echo "$dir"
