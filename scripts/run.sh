#!/usr/bin/env bash
# Set-up, build, then start Brivane DMX. By default it runs in a private
# network namespace, so no Art-Net packet leaves the machine; its page is
# relayed to 127.0.0.1 of this machine (socat through a Unix socket), so the
# printed address opens in a browser here. BRIVANE_NETWORK=host runs it on
# the real network instead, to drive a rig. BRIVANE_PORT picks the page's
# port (45080; the next free one when it is taken).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --program
if [ "${BRIVANE_NETWORK:-}" = "host" ]; then
  exec build/brivane "$@"
fi

port="${BRIVANE_PORT:-45080}"
while [ -n "$(ss -Hltn "sport = :$port" 2>/dev/null)" ]; do port=$((port + 1)); done
relay_dir="$(mktemp -d)"
socket="$relay_dir/page.sock"
# This side: each connection to 127.0.0.1:port goes to the Unix socket, which
# the namespace's side turns into a connection to the program.
socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork,nodelay" "UNIX-CONNECT:$socket" &
relay=$!
trap 'kill "$relay" 2>/dev/null; rm -rf "$relay_dir"' EXIT
bash scripts/in-netns.sh sh -c '
  socat "UNIX-LISTEN:$1,fork" "TCP:127.0.0.1:$2,nodelay" &
  inner=$!
  port=$2
  shift 2
  build/brivane --port "$port" "$@"
  code=$?
  kill "$inner" 2>/dev/null
  exit "$code"
' sh "$socket" "$port" "$@"
