#!/usr/bin/env bash
# Runs a benchmark against an already built quorix-ftpd.
# Usage: bash bench/run.sh [--rounds N] [--cores all,2] [--only retr,login,...] [--servers quorix,vsftpd,...]
#        bash bench/run.sh --tls [...]   (the FTPS figures of the side-by-side table only)
#        bash bench/run.sh --deep [--runs N] [--only size,cwd,mkd]
#        bash bench/run.sh --limits [--before OLD-BINARY] [--runs N] [--only retr,caps,guess]
#        bash bench/run.sh --cluster [--nodes 1,2,3] [--seconds S] [--runs N] [--only logins,retr]
# Without one of those first options: the side-by-side table, every figure for
# it and its peers, on all cores and pinned to two.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${QUORIX_FTPD:-build/daemon/quorix-ftpd}
if [ ! -x "$binary" ]; then
  echo "No $binary: build it first (bash scripts/run.sh builds it; or cmake --build build --target quorix-ftpd)." >&2
  exit 1
fi
case "${1:-}" in
  --tls)
    shift
    exec python3 bench/sidebyside.py --binary "$binary" --only tls-retr,tls-stor,tls-par,tls-small,tls-login,tls-load "$@" ;;
  --limits)
    shift
    exec python3 bench/limitsbench.py --binary "$binary" "$@" ;;
  --deep)
    shift
    exec python3 bench/deeppaths.py --binary "$binary" "$@" ;;
  --cluster)
    shift
    exec python3 bench/cluster_bench.py --binary "$binary" "$@" ;;
esac
exec python3 bench/sidebyside.py --binary "$binary" "$@"
