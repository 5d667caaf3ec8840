#!/usr/bin/env bash
# scripts/run.sh stopped by SIGTERM, SIGINT and SIGHUP sent to the script
# alone, and by SIGINT to its whole group (Ctrl-C): the program ends cleanly (exit code 0, its data folder released),
# every process of the run is gone, and so is the script's own folder.
# The address it prints answers with the page; when a connection holds its
# first port, it prints the next one and that one answers.
#   BRIVANE_BINARY=build/brivane bash tests/scripts/run_script_test.sh
# Runs inside the private network namespace, as the other tests do.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
: "${BRIVANE_BINARY:?the program to run}"
for tool in socat ss flock pgrep timeout; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
# A shell started with SIGINT ignored (in the background of a shell without
# job control) passes that on, and no trap can undo it: Ctrl-C cannot be tried.
if (($(sed -n 's/^SigIgn:\s*/0x/p' /proc/$$/status) & 2)); then
  echo "SKIP: SIGINT is ignored in this test's shell"
  exit 77
fi

# The run's ports: outside the ephemeral range, so that no other test's
# connection (the tests run side by side in one network namespace) can hold
# them, and used by no other test. The held case starts from its own port,
# which no earlier case's connection has left in TIME-WAIT; the connection
# that holds it goes to a listener on a port of its own.
read -r ephemeral_low ephemeral_high </proc/sys/net/ipv4/ip_local_port_range
port=28180
if ((port + 4 >= ephemeral_low && port <= ephemeral_high)); then
  if ((ephemeral_high + 5 <= 65535)); then port=$((ephemeral_high + 1)); else port=$((ephemeral_low - 5)); fi
fi
held_port=$((port + 2))
holder_port=$((port + 4))

work="$(mktemp -d)"
holders=()
# Killed outright, the holding connection's end closes by a reset: it leaves
# no TIME-WAIT on the port (socat, ending on a signal, would shut it down first).
end_holders() {
  local i
  for ((i = ${#holders[@]} - 1; i >= 0; i--)); do kill -KILL "${holders[i]}" 2>/dev/null || true; done
  for i in "${holders[@]}"; do wait "$i" 2>/dev/null || true; done
  holders=()
}
trap 'end_holders; rm -rf "$work"' EXIT
set -m  # the script runs as its own job: its own process group, SIGINT not ignored
failures=0
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}

# Reads until `check` holds, at most 30 s.
until_true() {
  local i
  for ((i = 0; i < 300; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
address_printed() { grep -q "^Brivane DMX : http://127\.0\.0\.1:" "$1" 2>/dev/null; }
printed_port() { sed -n 's|^Brivane DMX : http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$1" | head -1; }
# GET / through the printed address: the page comes back.
page_answers() {
  timeout 30 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" &&
    printf "GET / HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n" "$1" >&3 && cat <&3' \
    sh "$1" >"$2" 2>&1 || true
  head -1 "$2" | grep -q "^HTTP/1.1 200" && grep -q "<title>Brivane DMX</title>" "$2"
}
# What a failure needs to be understood: the run's processes and the sockets on its ports.
the_run() {
  echo "processes: $(pgrep -a -g "$1" | cut -c1-100 | tr '\n' ';')"
  echo "sockets: $(ss -Htanp "( sport >= :$port and sport <= :$holder_port )" | tr '\n' ';')"
}
# A connection whose local end is $1, as any connection of another program
# may hold a port.
hold_port() {
  socat -u "TCP-LISTEN:$holder_port,bind=127.0.0.1,reuseaddr" OPEN:/dev/null &
  holders+=($!)
  until_true has_sockets -l "sport = :$holder_port" || return 1
  socat -u "TCP:127.0.0.1:$holder_port,bind=127.0.0.1:$1,linger=0" OPEN:/dev/null &
  holders+=($!)
  until_true has_sockets state established "sport = :$1"
}
has_sockets() { [ -n "$(ss -Htn "$@")" ]; }
group_gone() { ! pgrep -g "$1" >/dev/null; }
# Ended (a zombie not yet waited for counts as ended).
ended() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 0
  [[ $state == Z* ]]
}

# Each case: how the run is stopped, after the first port was held or not.
for how in TERM INT HUP group-INT held-TERM; do
  stop="${how#held-}"
  sig="${stop#group-}"
  first=$port
  expected=$port
  if [ "$stop" != "$how" ]; then
    first=$held_port
    expected=$((held_port + 1))
    if ! hold_port "$first"; then
      fail "$how: the port could not be held: $(the_run "$$")"
      end_holders
      continue
    fi
  fi
  home="$work/home-$how"
  tmp="$work/tmp-$how"
  mkdir -p "$home" "$tmp"
  out="$work/out-$how"
  HOME="$home" XDG_DATA_HOME="$home/data" TMPDIR="$tmp" BRIVANE_PORT=$first \
    DISPLAY='' WAYLAND_DISPLAY='' bash "$source_dir/scripts/run.sh" >"$out" 2>&1 &
  script=$!
  if ! until_true address_printed "$out"; then
    fail "$how: no address printed: $(cat "$out") $(the_run "$script")"
    kill -KILL -- "-$script" 2>/dev/null || true
    end_holders
    continue
  fi
  printed="$(printed_port "$out")"
  [ "$printed" = "$expected" ] || fail "$how: the address printed is on port $printed, not $expected: $(the_run "$script")"
  page_answers "$printed" "$work/page-$how" ||
    fail "$how: the printed address does not answer with the page: $(head -c 300 "$work/page-$how") $(cat "$out") $(the_run "$script")"
  # The program, both relays and the shells between them, all in the script's group.
  before="$(pgrep -g "$script" | wc -l)"
  [ "$before" -ge 5 ] || fail "$how: only $before processes in the run: $(the_run "$script")"
  [ "$(find "$tmp" -mindepth 1 -maxdepth 1 | wc -l)" -eq 1 ] || fail "$how: the script's folder is not where expected"

  if [ "$stop" = "$sig" ]; then kill "-$sig" "$script"; else kill "-$sig" -- "-$script"; fi
  if ! until_true ended "$script"; then
    fail "$how: the script goes on running"
    kill -KILL -- "-$script" 2>/dev/null || true
  fi
  code=0
  wait "$script" || code=$?
  [ "$code" -eq 0 ] || fail "$how: the script ended with $code: $(cat "$out")"
  if ! until_true group_gone "$script"; then
    fail "$how: left running: $(pgrep -a -g "$script" | tr '\n' ';')"
    kill -KILL -- "-$script" 2>/dev/null || true
  fi
  [ -z "$(ls -A "$tmp")" ] || fail "$how: left in the temporary folder: $(ls -A "$tmp")"
  # The program ended itself: its data folder is free.
  flock -n "$home/data/fr.brivaneevent.dmx/brivane.lock" true || fail "$how: the data folder is still held"
  end_holders
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "ok: run.sh's address answers, on the next port when its first is held; it stops cleanly on SIGTERM, SIGINT, SIGHUP and Ctrl-C"
