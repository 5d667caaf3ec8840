#!/usr/bin/env bash
# Set-up, build, then start Brivane DMX. By default it runs in a private
# network namespace (nothing leaves the machine); BRIVANE_NETWORK=host lets it
# reach the real Art-Net network.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ "${BRIVANE_NETWORK:-}" = "host" ]; then
  exec build/brivane "$@"
fi
exec bash scripts/in-netns.sh build/brivane "$@"
