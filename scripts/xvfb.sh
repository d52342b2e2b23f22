#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, with its own cookie.
# Usage: scripts/xvfb.sh [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENTS...]
#
# Unlike `xvfb-run -a`, which looks for a free display number and then starts
# the server, so that two started at once can pick the same number and one
# command talks to the other's server, this starts the server on a number and
# lets the server decide: one that finds the number's socket taken exits, and
# the next number is tried. (With -displayfd the server writes no lock file,
# so a server that reports its number is taken only once a client with its
# cookie gets in.) Any number of tests can start their servers together.
set -uo pipefail
server_args=(-screen 0 1280x800x24)
if [ "${1:-}" = "-s" ]; then
  read -ra server_args <<<"$2"
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [-s \"SERVER ARGUMENTS\"] COMMAND [ARGUMENTS...]" >&2; exit 2; }

dir=$(mktemp -d)
xpid=
stop_server() {
  if [ -n "$xpid" ]; then
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap stop_server EXIT
trap 'exit 143' TERM INT

auth=$dir/Xauthority
cookie=$(mcookie)
display=
probe=$(command -v xdotool || true)     # the tests' X client; without it, the server's report is taken
for n in $(seq 100 399); do
  : > "$dir/ready"
  xauth -q -f "$auth" add ":$n" . "$cookie" 2>/dev/null
  # -displayfd: the server writes its number there once it takes connections.
  Xvfb ":$n" -auth "$auth" -nolisten tcp "${server_args[@]}" -displayfd 3 3>"$dir/ready" 2>"$dir/server.log" &
  xpid=$!
  for _ in $(seq 1 300); do          # up to 30 s for a loaded machine
    if [ -s "$dir/ready" ]; then
      # A client with our cookie must get in: a server that died after
      # reporting, or another server answering on that number, means the next.
      if [ -z "$probe" ] || DISPLAY=:$n XAUTHORITY=$auth "$probe" getdisplaygeometry >/dev/null 2>&1; then
        display=:$n
        break 2
      fi
      echo "$0: the server on :$n took no connection with its cookie; trying the next number" >&2
      cat "$dir/server.log" >&2
      break
    fi
    kill -0 "$xpid" 2>/dev/null || break   # the number is taken: the next one
    sleep 0.1
  done
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  xpid=
  xauth -q -f "$auth" remove ":$n" 2>/dev/null
done
if [ -z "$display" ]; then
  echo "$0: no virtual X server started" >&2
  cat "$dir/server.log" >&2
  exit 1
fi

DISPLAY=$display XAUTHORITY=$auth "$@"
