#!/usr/bin/env bash
# Configures and builds one tree. Usage: scripts/build.sh [--sanitize]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  dir="$root/build-sanitize"
  extra=(-DTRAMVUE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
# Build output goes to stderr; the tree's folder is the one line on stdout.
cmake -S "$root" -B "$dir" -G Ninja "${extra[@]}" >&2
cmake --build "$dir" >&2
echo "$dir"
