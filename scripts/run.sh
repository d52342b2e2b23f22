#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player on FOLDER
# (on a generated sample card when no folder is given).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Only what the program and its sample card need; scripts/test.sh builds the rest.
dir=$("$root/scripts/build.sh" program)
folder=${1:-}
if [ -z "$folder" ] && [ -x "$dir/bin/fixturegen" ]; then
  folder="${XDG_CACHE_HOME:-$HOME/.cache}/tramvue/sample-card"
  # The vehicle's texts named for what they are, as a recorder writes them.
  [ -d "$folder" ] || "$dir/bin/fixturegen" cobalt --out "$folder" --days 2 --channels 4 \
    --plate PLATE-B12345 --driver DRIVER-LI --company FLEET-CO
fi
if [ -x "$dir/bin/Tramvue" ]; then
  exec "$dir/bin/Tramvue" ${folder:+"$folder"}
fi
echo "run: the program itself is not built yet. What the build holds so far:"
ls -1 "$dir/bin"
