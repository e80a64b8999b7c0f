#!/usr/bin/env bash
# Runs the side-by-side benchmark against an already built quorix-ftpd.
# Usage: bash bench/run.sh [--runs N] [--only retr,stor,...]
#        bash bench/run.sh --tls [--servers vsftpd|quorix|both] [--runs N] [--only retr,stor,par,login]
#        bash bench/run.sh --deep [--runs N] [--only size,cwd,mkd]
#        bash bench/run.sh --limits [--before OLD-BINARY] [--runs N] [--only retr,caps,guess]
#        bash bench/run.sh --cluster [--nodes 1,2,3] [--seconds S] [--runs N] [--only logins,retr]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${QUORIX_FTPD:-build/daemon/quorix-ftpd}
if [ "${1:-}" = "--tls" ]; then
  shift
  exec python3 bench/ftpsbench.py --binary "$binary" "$@"
fi
if [ "${1:-}" = "--limits" ]; then
  shift
  exec python3 bench/limitsbench.py --binary "$binary" "$@"
fi
if [ ! -x "$binary" ]; then
  echo "No $binary: build it first (bash scripts/run.sh builds it; or cmake --build build --target quorix-ftpd)." >&2
  exit 1
fi
if [ "${1:-}" = "--deep" ]; then
  shift
  exec python3 bench/deeppaths.py --binary "$binary" "$@"
fi
if [ "${1:-}" = "--cluster" ]; then
  shift
  exec python3 bench/cluster_bench.py --binary "$binary" "$@"
fi
exec python3 bench/ftpbench.py --binary "$binary" "$@"
