#!/usr/bin/env bash
# Installs the Debian packages the build needs, then configures the build:
#   bash scripts/setup.sh [--tests] [PACKAGE ...]
# Without --tests only what building and running both programs need; with it
# the test tools too (compilers for the sanitizer and fuzz builds, the test
# libraries, the FTP clients the tests drive). Packages named as arguments
# are installed as well (the Xvfb script asks for its own). Safe to run
# again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libasio-dev libsodium-dev libssl-dev openssl
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev fonts-dejavu-core
)
TEST_PACKAGES=(
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  python3 curl lftp rclone procps logrotate haproxy fail2ban
  xvfb xauth openbox trayer xdotool x11-utils
)

with_tests=no
extra=()
for argument in "$@"; do
  if [ "$argument" = --tests ]; then with_tests=yes; else extra+=("$argument"); fi
done
wanted=("${RUN_PACKAGES[@]}" "${extra[@]}")
[ "$with_tests" = yes ] && wanted+=("${TEST_PACKAGES[@]}")

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in "${wanted[@]}"; do
  is_installed "$package" || missing+=("$package")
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

# The tests and benchmarks are built once their tools are there.
tests=ON
for package in "${TEST_PACKAGES[@]}"; do
  is_installed "$package" || tests=OFF
done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_BUILD_TESTS=$tests -DQUORIX_BUILD_BENCH=$tests >/dev/null
