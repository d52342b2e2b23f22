#!/usr/bin/env bash
# Configures and builds one tree. Usage: scripts/build.sh [--sanitize | --tsan] [target...]
#   --sanitize  build-sanitize/: everything with AddressSanitizer and UndefinedBehaviorSanitizer
#   --tsan      build-tsan/: the libraries without Qt and their tests with ThreadSanitizer (clang)
#   target...   only these (tests-<area> is the test programs of one CTest label; program is what
#               scripts/run.sh starts); default all
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
extra=()
if [ "${1:-}" = "--tsan" ]; then
  shift
  dir="$root/build-tsan"
  cc=$(command -v clang) && cxx=$(command -v clang++) || { echo "the ThreadSanitizer tree needs clang" >&2; exit 1; }
  extra=(-DTRAMVUE_TSAN=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
elif [ "${1:-}" = "--sanitize" ]; then
  shift
  dir="$root/build-sanitize"
  extra=(-DTRAMVUE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
# The normal and the sanitizer trees build with clang where the machine has it
# (setup.sh installs it): it compiles the same tree in about two thirds of
# gcc's processor time (the normal tree from nothing: 1,175 processor seconds
# against gcc's 1,835), and a second compiler's warnings come with it. Without
# clang they build with the system's compiler.
if [ "$dir" != "$root/build-tsan" ] && cc=$(command -v clang) && cxx=$(command -v clang++); then
  extra+=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
  # A tree configured with another compiler starts afresh: CMake would drop
  # the options above along with its cache.
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
fi
# Build output goes to stderr; the tree's folder is the one line on stdout.
# A tree configured before with the same options is not configured again (a
# minute on a loaded machine, and CI builds each tree twice): the build runs
# CMake again by itself when a CMakeLists.txt or a file it reads has changed.
options="-G Ninja ${extra[*]}"
if [ ! -f "$dir/build.ninja" ] || [ ! -f "$dir/CMakeCache.txt" ] ||
   [ "$(cat "$dir/.configured-with" 2>/dev/null)" != "$options" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${extra[@]}" >&2
  printf '%s\n' "$options" > "$dir/.configured-with"
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$dir" "${targets[@]}" >&2
echo "$dir"
