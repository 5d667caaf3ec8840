#!/usr/bin/env bash
# Installs what the program needs to build and run, from Debian and npm only;
# with --tests, also what the tests and benchmarks need.
# Idempotent: installs only what is missing. Works as root, else through sudo.
# Shows apt's and npm's own progress, and one line per phase with its time.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program: its build, its libraries, the private network namespace and
# the relay of its page out of it (socat).
PACKAGES=(
  cmake g++ make pkg-config git
  nlohmann-json3-dev libserialport-dev libbrotli-dev brotli zlib1g-dev libboost1.81-dev
  libcurl4-openssl-dev libsodium-dev libgtk-3-dev libwebkit2gtk-4.1-dev libicu-dev
  nodejs
  iproute2 util-linux socat ca-certificates
)
# The tests and benchmarks: GoogleTest, Benchmark, clang with libFuzzer, an
# Art-Net peer and a dissector, the browser, a virtual display, signing tools.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  ola tshark chromium xvfb xauth minisign openssl
)
if [ "${1:-}" = "--tests" ]; then PACKAGES+=("${TEST_PACKAGES[@]}"); fi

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

# "setup: <phase> done in N s" once a phase has run.
phase_done() { echo "setup: $1 done in $((SECONDS - $2)) s"; }

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # tshark asks whether non-root users may capture; answer no without a prompt.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
  start=$SECONDS
  echo "setup: reading the package lists"
  $SUDO apt-get update
  phase_done "package lists" "$start"
  start=$SECONDS
  echo "setup: installing ${#missing[@]} Debian packages and their dependencies"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  phase_done "Debian packages" "$start"
fi

if [ -f ui/package-lock.json ]; then
  # Never let a package download a browser of its own.
  export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1
  lockhash=$(sha256sum ui/package-lock.json | cut -d' ' -f1)
  if [ ! -f ui/node_modules/.lockhash ] || [ "$(cat ui/node_modules/.lockhash)" != "$lockhash" ]; then
    start=$SECONDS
    echo "setup: installing the interface's npm packages"
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
    echo "$lockhash" > ui/node_modules/.lockhash
    phase_done "npm packages" "$start"
  fi
fi
