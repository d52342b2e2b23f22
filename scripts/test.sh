#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# Usage: scripts/test.sh [--sanitize | --tsan] [--labels a,b,...] [ctest arguments...]
#   --sanitize  the same in build-sanitize/, with AddressSanitizer and UndefinedBehaviorSanitizer
#   --tsan      the libraries without Qt and their tests in build-tsan/, with
#               ThreadSanitizer: a test with any report fails
#   --labels    builds and runs only the tests of these CTest labels
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
mode=()
if [ "${1:-}" = "--sanitize" ]; then
  mode=(--sanitize); shift
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
elif [ "${1:-}" = "--tsan" ]; then
  # Each test's options (a report fails it) come with it from CMake.
  mode=(--tsan); shift
fi
targets=()
only=()
if [ "${1:-}" = "--labels" ]; then
  IFS=, read -r -a labels <<< "${2:?--labels needs a list}"; shift 2
  for label in "${labels[@]}"; do targets+=("tests-$label"); done
  only=(-L "^($(IFS='|'; echo "${labels[*]}"))\$")
fi
dir=$("$root/scripts/build.sh" "${mode[@]}" "${targets[@]}")
# Tests write nothing into the user's folders.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" \
       XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The clips tests make with ffmpeg from its own sources, each made once in the
# run and copied by the tests that make it again (tools/fixturegen/ClipCache.h);
# a folder named already (CI's, for all three trees) is kept.
export TRAMVUE_TEST_CLIPS="${TRAMVUE_TEST_CLIPS:-$scratch/clips}"
mkdir -p "$TRAMVUE_TEST_CLIPS"
export QT_QPA_PLATFORM=offscreen
# A fresh config follows the locale's language: tests expect the program's own
# default, which a locale naming no language leaves.
unset LC_ALL LC_MESSAGES
export LANG=C.UTF-8
# As many tests at once as there are processors to run them, and two more: nproc
# counts the ones this process may use, a container's CPU quota can allow fewer.
jobs=$(nproc)
quota=
if [ -r /sys/fs/cgroup/cpu.max ]; then
  read -r q p < /sys/fs/cgroup/cpu.max && [ "$q" != max ] && quota=$(( (q + p - 1) / p ))
elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ] && [ -r /sys/fs/cgroup/cpu/cpu.cfs_period_us ]; then
  q=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us) p=$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)
  [ "$q" -gt 0 ] && quota=$(( (q + p - 1) / p ))
fi
if [ -n "$quota" ] && [ "$quota" -lt "$jobs" ]; then jobs=$quota; fi
# Twice that and two more: many tests spend most of their time waiting on the
# wall clock (playing, sound) or on their tools (ffmpeg), and under the
# sanitizers the rest keep a processor less than half busy on average (1,350
# processor seconds in 3,210 s of their own time): with two more than the
# processors, a two-processor machine stood idle a quarter of the time under
# the sanitizers and, once CI's trees behind were built, a third of it in the
# normal tree. (Three times as many under the sanitizers starved the tests that
# wait on the window's timers on a loaded machine.) The ones that play against
# the clock still play one at a time, and every other test runs at a lower
# priority beside them: cmake/Tramvue.cmake.
jobs=$((2 * jobs + 2))
echo "running tests $jobs at a time" >&2
cd "$dir"
status=0
ctest --output-on-failure -j "$jobs" "${only[@]}" "$@" || status=$?
if [ "$status" -ne 0 ] && [ -r Testing/Temporary/LastTest.log ]; then
  # Why each failed, once more at the very end: a long run's log is often
  # seen only by its tail.
  echo "---- the failed tests in short (their whole output: $dir/Testing/Temporary/LastTest.log)" >&2
  awk -v max=8 '
    /^[0-9]+\/[0-9]+ Testing: / { name = $3; n = 0; hits = 0; inout = 0; next }
    /^Output:$/ { inout = 1; getline; next }
    /^<end of output>$/ { inout = 0; next }
    inout { out[++n] = $0
            if ($0 ~ /FAIL!|Failure|Expected|Which is|Value of|Actual|Loc:|ERROR|Sanitizer|terminate|what\(\)|[Aa]bort|SUMMARY|Segmentation|Timeout|timed out/ && hits < 25)
              hit[++hits] = $0
            next }
    /^Test (Failed|Passed|Not Run)|^Test.*(Exception|Timeout|Failed)|^Test time/ {
      if ($0 ~ /^Test time/) next
      if ($0 !~ /Passed|Not Run/ && shown < max) {
        shown++
        printf "== %s: %s\n", name, $0
        for (i = 1; i <= hits; i++) print "   " substr(hit[i], 1, 300)
        print "   (last lines)"
        for (i = (n > 12 ? n - 11 : 1); i <= n; i++) print "   " substr(out[i], 1, 300)
      }
    }' Testing/Temporary/LastTest.log >&2 || true
fi
exit "$status"
