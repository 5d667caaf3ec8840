#!/usr/bin/env bash
# Runs a command inside a private network namespace where only loopback is
# up, so nothing it sends can leave the machine (discovery broadcasts fail).
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"
