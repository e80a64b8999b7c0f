#!/usr/bin/env bash
# Runs the side-by-side benchmark against an already built quorix-ftpd: every
# figure for it and its peers, on all cores and pinned to two.
# Usage: bash bench/run.sh [--rounds N] [--cores all,2] [--only retr,login,...] [--servers quorix,vsftpd,...]
#        bash bench/run.sh --tls [...]   (the FTPS figures only)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${QUORIX_FTPD:-build/daemon/quorix-ftpd}
if [ ! -x "$binary" ]; then
  echo "No $binary: build it first (bash scripts/run.sh builds it; or cmake --build build --target quorix-ftpd)." >&2
  exit 1
fi
if [ "${1:-}" = "--tls" ]; then
  shift
  exec python3 bench/sidebyside.py --binary "$binary" --only tls-retr,tls-stor,tls-par,tls-small,tls-login,tls-load "$@"
fi
exec python3 bench/sidebyside.py --binary "$binary" "$@"
