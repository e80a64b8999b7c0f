#!/usr/bin/env bash
# Runs the side-by-side benchmark against an already built quorix-ftpd.
# Usage: bash bench/run.sh [--runs N] [--only retr,stor,...]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${QUORIX_FTPD:-build/daemon/quorix-ftpd}
if [ ! -x "$binary" ]; then
  echo "No $binary: build it first (bash scripts/run.sh builds it; or cmake --build build --target quorix-ftpd)." >&2
  exit 1
fi
exec python3 bench/ftpbench.py --binary "$binary" "$@"
