#!/usr/bin/env bash
# Set-up, build, then start Brivane DMX. By default it runs in a private
# network namespace, so no Art-Net packet leaves the machine; its page is
# relayed to 127.0.0.1 of this machine (socat through a Unix socket), so the
# printed address opens in a browser here. BRIVANE_NETWORK=host runs it on
# the real network instead, to drive a rig. BRIVANE_PORT picks the page's
# port (45080; the next one when this side cannot listen on it). BRIVANE_BINARY
# runs that program as it is, without set-up and build.
#
# SIGTERM, SIGINT (Ctrl-C) and SIGHUP stop the program cleanly (it writes
# what it was sent and exits), then both relays; the script's own folder
# goes with them.
set -euo pipefail
cd "$(dirname "$0")/.."
program="${BRIVANE_BINARY:-build/brivane}"
if [ -z "${BRIVANE_BINARY:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh --program
fi
if [ "${BRIVANE_NETWORK:-}" = "host" ]; then
  exec "$program" "$@"
fi

port="${BRIVANE_PORT:-45080}"
if ! [[ $port =~ ^[1-9][0-9]{0,4}$ ]] || [ "$port" -gt 65535 ]; then
  echo "run: BRIVANE_PORT must be a port number from 1 to 65535, not '$port'" >&2
  exit 2
fi
relay_dir="$(mktemp -d)"
socket="$relay_dir/page.sock"
relay=""
inside=""
# Until the program runs, a stop signal just ends the script; from then on
# it goes to the program, and the script ends once the program has.
cleanup() {
  if [ -n "$relay" ]; then
    kill "$relay" 2>/dev/null || true
    wait "$relay" 2>/dev/null || true
  fi
  rm -rf "$relay_dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# Holds until the process $1 listens on the socket ss finds with the rest
# of the arguments; false as soon as that process has ended.
listening() {
  local owner=$1
  shift
  until [[ $(ss -Hlp "$@" 2>/dev/null) == *"pid=$owner,"* ]]; do
    kill -0 "$owner" 2>/dev/null || return 1
    sleep 0.05
  done
}

# This side: each connection to 127.0.0.1:port goes to the Unix socket, which
# the namespace's side turns into a connection to the program. A listening
# socket is not the only thing that keeps a port from being bound: so does a
# connection (even one in TIME-WAIT) whose local end is that port, as any
# port of the ephemeral range may be. So the relay tries the port itself and,
# when it cannot listen there, the next one.
while :; do
  socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork,nodelay" "UNIX-CONNECT:$socket" &
  relay=$!
  listening "$relay" -t "sport = :$port" && break
  wait "$relay" 2>/dev/null || true
  relay=""
  if [ "$port" -ge 65535 ]; then
    echo "run: no port from ${BRIVANE_PORT:-45080} up can be listened on at 127.0.0.1" >&2
    exit 1
  fi
  echo "run: 127.0.0.1:$port cannot be listened on; trying $((port + 1))" >&2
  port=$((port + 1))
done
# The namespace's side: its relay listens on the Unix socket before the
# program starts, so the address the program prints once it listens leads
# to it. Its shell hands a stop signal on to the program, waits for it to
# end, then ends its relay.
bash scripts/in-netns.sh bash -c '
  eval "$1"
  socat "UNIX-LISTEN:$2,fork" "TCP:127.0.0.1:$3,nodelay" &
  inner=$!
  trap "kill $inner 2>/dev/null; exit 143" TERM
  trap "kill $inner 2>/dev/null; exit 130" INT
  trap "kill $inner 2>/dev/null; exit 129" HUP
  listening "$inner" -x src "$2" || exit 1
  port=$3
  program=$4
  shift 4
  "$program" --port "$port" "$@" &
  running=$!
  trap "kill -TERM $running 2>/dev/null" TERM INT HUP
  while :; do
    code=0
    wait "$running" || code=$?
    kill -0 "$running" 2>/dev/null || break
  done
  kill "$inner" 2>/dev/null
  wait "$inner" 2>/dev/null
  exit "$code"
' bash "$(declare -f listening)" "$socket" "$port" "$program" "$@" &
inside=$!
trap 'kill -TERM "$inside" 2>/dev/null || true' TERM INT HUP
while :; do
  code=0
  wait "$inside" || code=$?
  kill -0 "$inside" 2>/dev/null || break
done
exit "$code"
