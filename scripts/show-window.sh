#!/usr/bin/env bash
# Shows the real window on a virtual X display with a window manager
# (openbox) and a tray host (trayer) and takes pictures of it: the program
# started in the tray, the tray menu, the window brought back by "Show
# Dialog...", the caption menu and the Help menu, and Server > Advanced
# Settings... with its four tabs, the certificate maker's question and
# answer, and the certificate it made checked.
#   bash scripts/show-window.sh [output folder]     (default build/screenshots)
# The program runs as an installation of its own in a temp folder, with its
# own settings, and is ended by SIGTERM as a logout would end it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh xvfb xauth openbox trayer imagemagick xdotool x11-utils
cmake --build build --target quorix-ftp-server
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp build/shell/quorix-ftp-server build/shell/quorix-ftp-server.html "$scratch/"
mkdir -p "$scratch/config/Quorix Software Solutions" && mkdir -m 700 "$scratch/runtime"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$scratch/config/Quorix Software Solutions/quorix-ftp-server.conf" <<CONF
[Settings]
Port=$port
AutoActivate=1
StartInTray=1
LogLevel=3
CONF

export OUT="$out" SCRATCH="$scratch"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  shot() { sleep 1; import -window root "$OUT/$1.png"; echo "  $OUT/$1.png"; }
  openbox &
  wm=$!
  sleep 1
  trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true \
         --transparent false --tint 0x404040 &
  tray=$!
  sleep 1
  XDG_CONFIG_HOME="$SCRATCH/config" XDG_RUNTIME_DIR="$SCRATCH/runtime" "$SCRATCH/quorix-ftp-server" &
  app=$!
  sleep 3
  shot xvfb-started-in-tray

  # The tray icon sits in the middle of the tray host.
  eval "$(xdotool search --classname "^panel$" | head -n 1 | xargs xdotool getwindowgeometry --shell)"
  iconX=$((X + WIDTH / 2)); iconY=$((Y + HEIGHT / 2))
  xdotool mousemove "$iconX" "$iconY" click 3
  shot xvfb-tray-menu
  xdotool key Down Down Return
  window=$(xdotool search --sync --onlyvisible --name "Quorix FTP Server" | head -n 1)
  xdotool windowmove "$window" 60 40
  shot xvfb-window
  # A double click on the icon brings the window to the front.
  xdotool mousemove "$iconX" "$iconY" click --repeat 2 --delay 80 1
  shot xvfb-double-click

  # Points in the window itself, below the title bar of the window manager.
  xdotool mousemove --window "$window" 170 82 click 1
  shot xvfb-caption-menu
  xdotool key Escape
  xdotool mousemove --window "$window" 120 8 click 1
  shot xvfb-help-menu
  xdotool key Escape

  # Server > Advanced Settings..., its tabs one after the other.
  xdotool windowactivate --sync "$window" key alt+s a
  dialog=$(xdotool search --sync --onlyvisible --name "^Advanced Settings$" | head -n 1)
  xdotool windowmove "$dialog" 420 140
  for tab in secure protocol network protection; do
    shot "xvfb-advanced-$tab"
    xdotool key ctrl+Tab
  done
  # Create certificate...: the question, then what was made.
  xdotool key alt+e
  xdotool search --sync --onlyvisible --name "^Create Certificate$" >/dev/null
  shot xvfb-advanced-create-certificate
  xdotool key Return
  xdotool search --sync --onlyvisible --name "^Certificate created$" >/dev/null
  shot xvfb-advanced-certificate-created
  xdotool key Return
  shot xvfb-advanced-secure-checked
  xdotool key Escape

  kill -TERM "$app"
  wait "$app"; echo "the window ended with status $?"
  kill "$tray" "$wm" 2>/dev/null || true
'
echo "Pictures in $out"
