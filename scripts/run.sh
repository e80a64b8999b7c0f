#!/usr/bin/env bash
# Builds the server and runs it in the foreground (Ctrl+C stops it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --build build --target quorix-ftpd
exec build/daemon/quorix-ftpd "$@"
