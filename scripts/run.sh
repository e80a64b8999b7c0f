#!/usr/bin/env bash
# Builds both programs and runs one of them in the foreground: the
# administration window when a display is available, otherwise the headless
# server (Ctrl+C stops either). Arguments go to the headless server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --build build --target quorix-ftpd quorix-ftp-server
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/shell/quorix-ftp-server
fi
exec build/daemon/quorix-ftpd "$@"
