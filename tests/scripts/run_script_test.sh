#!/usr/bin/env bash
# scripts/run.sh stopped by SIGTERM, SIGINT and SIGHUP sent to the script
# alone, and by SIGINT to its whole group (Ctrl-C): the program ends cleanly (exit code 0, its data folder released),
# every process of the run is gone, and so is the script's own folder.
#   BRIVANE_BINARY=build/brivane bash tests/scripts/run_script_test.sh
# Runs inside the private network namespace, as the other tests do.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
: "${BRIVANE_BINARY:?the program to run}"
for tool in socat ss flock pgrep; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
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
group_gone() { ! pgrep -g "$1" >/dev/null; }
# Ended (a zombie not yet waited for counts as ended).
ended() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 0
  [[ $state == Z* ]]
}

for how in TERM INT HUP group-INT; do
  sig="${how#group-}"
  home="$work/home-$how"
  tmp="$work/tmp-$how"
  mkdir -p "$home" "$tmp"
  out="$work/out-$how"
  HOME="$home" XDG_DATA_HOME="$home/data" TMPDIR="$tmp" BRIVANE_PORT=46180 \
    DISPLAY='' WAYLAND_DISPLAY='' bash "$source_dir/scripts/run.sh" >"$out" 2>&1 &
  script=$!
  if ! until_true address_printed "$out"; then
    fail "$how: no address printed: $(cat "$out")"
    kill -KILL -- "-$script" 2>/dev/null || true
    continue
  fi
  # The program, both relays and the shells between them, all in the script's group.
  before="$(pgrep -g "$script" | wc -l)"
  [ "$before" -ge 5 ] || fail "$how: only $before processes in the run"
  [ "$(find "$tmp" -mindepth 1 -maxdepth 1 | wc -l)" -eq 1 ] || fail "$how: the script's folder is not where expected"

  if [ "$how" = "$sig" ]; then kill "-$sig" "$script"; else kill "-$sig" -- "-$script"; fi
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
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "ok: run.sh stops cleanly on SIGTERM, SIGINT, SIGHUP and Ctrl-C"
