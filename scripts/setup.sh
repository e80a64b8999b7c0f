#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, then configures
# the build. Safe to run again: it installs only what is missing. Packages
# named as arguments are installed too (the Xvfb script asks for its own).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libasio-dev libsodium-dev libargon2-dev libssl-dev openssl
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev fonts-dejavu-core
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3 curl lftp rclone procps haproxy
  xvfb xauth openbox trayer xdotool x11-utils
  "$@"
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # One installer at a time: two set-ups started together would otherwise
  # fail on apt's lock.
  $SUDO flock /tmp/quorix-setup.lock sh -c 'apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"' sh "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
