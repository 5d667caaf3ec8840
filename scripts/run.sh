#!/usr/bin/env bash
# Set-up, build, then start Brivane DMX. By default it runs in a private
# network namespace, so no Art-Net packet leaves the machine; its page is
# relayed to 127.0.0.1 of this machine (socat through a Unix socket), so the
# printed address opens in a browser here. BRIVANE_NETWORK=host runs it on
# the real network instead, to drive a rig. BRIVANE_PORT picks the page's
# port (45080; the next free one when it is taken). BRIVANE_BINARY runs that
# program as it is, without set-up and build.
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
while [ -n "$(ss -Hltn "sport = :$port" 2>/dev/null)" ]; do port=$((port + 1)); done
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

# This side: each connection to 127.0.0.1:port goes to the Unix socket, which
# the namespace's side turns into a connection to the program.
socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork,nodelay" "UNIX-CONNECT:$socket" &
relay=$!
# The namespace's side: its shell hands a stop signal on to the program,
# waits for it to end, then ends its relay.
bash scripts/in-netns.sh sh -c '
  socat "UNIX-LISTEN:$1,fork" "TCP:127.0.0.1:$2,nodelay" &
  inner=$!
  port=$2
  program=$3
  shift 3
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
' sh "$socket" "$port" "$program" "$@" &
inside=$!
trap 'kill -TERM "$inside" 2>/dev/null || true' TERM INT HUP
while :; do
  code=0
  wait "$inside" || code=$?
  kill -0 "$inside" 2>/dev/null || break
done
exit "$code"
