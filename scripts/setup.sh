#!/usr/bin/env bash
# Installs everything the build and the tests need, from Debian and npm only.
# Idempotent: installs only what is missing. Works as root, else through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake g++ make pkg-config git
  nlohmann-json3-dev libserialport-dev libcpp-httplib-dev libbrotli-dev brotli zlib1g-dev
  libcurl4-openssl-dev libsodium-dev libgtk-3-dev libwebkit2gtk-4.1-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nodejs
  ola tshark chromium xvfb xauth minisign openssl iproute2 util-linux ca-certificates
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Debian's nodejs comes without npm; a Node.js that brings its own npm needs no package.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # tshark asks whether non-root users may capture; answer no without a prompt.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ -f ui/package-lock.json ]; then
  # Never let a package download a browser of its own.
  export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1
  lockhash=$(sha256sum ui/package-lock.json | cut -d' ' -f1)
  if [ ! -f ui/node_modules/.lockhash ] || [ "$(cat ui/node_modules/.lockhash)" != "$lockhash" ]; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
    echo "$lockhash" > ui/node_modules/.lockhash
  fi
fi
