#!/usr/bin/env bash
# Builds the libFuzzer targets of the recording readers with clang in their own
# tree (build-fuzz/) and runs each one for SECONDS (default 60), a few at once.
# Each target starts from a seed corpus that fixturegen writes into the tree:
# short cards of its family, one intact, two that carry a damaged picture
# (its length word past the end of the file, its time 20 hours out), some
# whose GPS item carries readings that cannot be (place, direction, speed,
# minute fractions), one with a block of 4 KiB lost, and those of the damages
# only its writer knows (an AVI index damaged, an ASF start date that is no
# date, an ember key-frame index naming wrong times or offsets). Findings
# land in build-fuzz/fuzz/<target>/ (crash-*, timeout-*, oom-*), each target's
# log beside them.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   FUZZ_PARALLEL   how many targets run at once (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-fuzz"
seconds=${1:-60}
shift || true
case "$seconds" in ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2 ;; esac
parallel=${FUZZ_PARALLEL:-3}

# Each target and the fixturegen family that seeds it.
declare -A family=(
  [fuzz_amber_asf]=amber-asf
  [fuzz_amber_avi]=amber-avi
  [fuzz_amber_eventlog]=eventlogs
  [fuzz_basalt_reader]=basalt
  [fuzz_cobalt_reader]=cobalt
  [fuzz_dune_reader]=dune
  [fuzz_ember_reader]=ember
  [fuzz_flint_reader]=flint
)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(printf '%s\n' "${!family[@]}" | sort)
fi
for t in "${targets[@]}"; do
  [ -n "${family[$t]:-}" ] || { echo "fuzz.sh: no target $t" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DTRAMVUE_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j3 --target fixturegen "${targets[@]}"

# Seeds: short cards per family, one channel, written afresh each run (intact,
# with the picture at 1 s damaged, and with the GPS item from 1 s on damaged);
# each target's seeds are those cards' files as the target takes its input.
cards="$dir/fuzz-cards"
seeds="$dir/fuzz-seeds"
declare -A damage=(
  [intact]=""
  [length]="--damage-at 1 --damage-length 0x7FFFFFF0"
  [time]="--damage-at 1 --damage-time 72000000000"
  [gps-position]="--damage-at 1 --damage-gps position"
  [gps-direction]="--damage-at 1 --damage-gps direction"
  [gps-speed]="--damage-at 1 --damage-gps speed"
  [gps-fraction]="--damage-at 1 --damage-gps fraction"
)
# Damages only some families' writers know, ';' between the seed cards: an
# AVI index written half or pointing elsewhere, an ASF start date that is none,
# an ember key-frame index (its second group's, five entries in 2 s) naming
# wrong times or offsets, alone and in pairs.
declare -A family_damage=(
  [amber-avi]="--damage-idx1 flags+offsets;--damage-idx1 flags-moved;--damage-idx1 keys-from-2+all-key"
  [amber-asf]="--damage-start-date 0xFF"
  [ember]="--damage-index 2,1,72000000000,0;--damage-index 3,2,72000000000,0;--damage-index 0,5,-3600000000,0;--damage-index 2,1,0,100;--damage-index 1,2,0,100"
)
for f in $(for t in "${targets[@]}"; do echo "${family[$t]}"; done | sort -u); do
  rm -rf "${cards:?}/$f"
  for d in "${!damage[@]}"; do
    # shellcheck disable=SC2086 # the damage arguments are words
    "$dir/bin/fixturegen" "$f" --out "$cards/$f/$d" --channels 1 --seconds 2 ${damage[$d]} >/dev/null
    rm -f "$cards/$f/$d/manifest.txt"
  done
  n=0
  IFS=';' read -r -a own <<<"${family_damage[$f]:-}"
  for args in "${own[@]}"; do
    n=$((n + 1))
    # shellcheck disable=SC2086 # the damage arguments are words
    "$dir/bin/fixturegen" "$f" --out "$cards/$f/own$n" --channels 1 --seconds 2 $args >/dev/null
    rm -f "$cards/$f/own$n/manifest.txt"
  done
  # A block of the card lost: 4 KiB of zeros at 40 % of each intact recording.
  while IFS= read -r -d '' file; do
    lost="$cards/$f/lost-block/${file#"$cards/$f/intact/"}"
    mkdir -p "$(dirname "$lost")"
    cp "$file" "$lost"
    dd if=/dev/zero of="$lost" bs=1 seek=$(($(stat -c %s "$file") * 2 / 5)) count=4096 conv=notrunc status=none
  done < <(find "$cards/$f/intact" -type f -print0)
done
for t in "${targets[@]}"; do
  rm -rf "${seeds:?}/$t"
  mkdir -p "$seeds/$t"
  n=0
  while IFS= read -r -d '' file; do
    n=$((n + 1))
    case "$t" in
      # The first byte picks the channel (bits 1-2) and whether a sound header
      # stands in front (bit 0): channel 0, the file as it is.
      fuzz_dune_reader) { printf '\x00'; cat "$file"; } >"$seeds/$t/$n" ;;
      # The first byte picks what stands in front: 0 the file as it is; 3 a
      # header of a known device type in front of the chunk stream alone.
      fuzz_flint_reader)
        { printf '\x00'; cat "$file"; } >"$seeds/$t/$n"
        { printf '\x03'; tail -c +65537 "$file"; } >"$seeds/$t/$n-chunks" ;;
      *) cp "$file" "$seeds/$t/$n" ;;
    esac
  done < <(find "$cards/${family[$t]}" -type f -print0 | sort -z)
done

# Undefined behaviour (a signed overflow, a bad shift) is a finding too.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

run() {
  local t=$1 out="$dir/fuzz/$1"
  mkdir -p "$out/corpus"
  echo "fuzzing $t for ${seconds}s" >&2
  # The corpus folder keeps what the fuzzer learnt; the seeds are read, not written.
  (cd "$out" && "$dir/tests/$t" -jobs=1 -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -artifact_prefix="$out/" "$out/corpus" "$seeds/$t" >"$out/run.log" 2>&1) || true
  local found
  found=$(find "$out" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  echo "$t: done, $found finding(s) in $out" >&2
}

running=0
for t in "${targets[@]}"; do
  run "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
find "$dir/fuzz" -maxdepth 2 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | sort
