#!/usr/bin/env bash
# The real window on a virtual X display with a real window manager
# (openbox): minimising takes it off the screen and, when a tray is there
# (trayer), out of the taskbar; it comes back from the tray's double click
# and its "Show Dialog..." item, or (without a tray) from the taskbar,
# unchanged and in place.
#   MinimiseUnderWindowManager.sh <window program>
# Every process it starts is ended by its pid; every wait has a deadline.
set -euo pipefail
program=$1
for tool in Xvfb openbox trayer xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
done

scratch=$(mktemp -d)
pids=()
cleanup() {
  for ((n = ${#pids[@]} - 1; n >= 0; n--)); do kill "${pids[n]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Polls a command until it succeeds, for at most $1 seconds.
wait_for() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
wait_for 20 test -s "$scratch/display" || { echo "Xvfb did not start"; cat "$scratch/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"
openbox >"$scratch/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || { echo "openbox did not start"; exit 1; }

# The window's state: "<map state> <x>,<y> <width>x<height> <in client list: 0/1> <WM_STATE>".
window_state() {
  local info map x y w h listed wmstate
  info=$(xwininfo -id "$1")
  map=$(sed -n 's/.*Map State: //p' <<<"$info")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  listed=$(xprop -root _NET_CLIENT_LIST | grep -ciw "$(printf '0x%x' "$1")" || true)
  wmstate=$(xprop -id "$1" WM_STATE | sed -n 's/.*window state: *//p')
  echo "$map $x,$y ${w}x$h $listed ${wmstate:-none}"
}
is_state() { [[ "$(window_state "$1")" == $2 ]]; }
# The program's windows on show that bypass the window manager: the tray
# icon, and the tray menu when it is open. The menu names the window it
# belongs to (the argument "menu"); the icon does not ("icon").
tray_window() {
  local candidate named
  for candidate in $(xdotool search --onlyvisible --classname "^quorix-ftp-server$"); do
    xwininfo -id "$candidate" | grep -q "Override Redirect State: yes" || continue
    named=icon
    if xprop -id "$candidate" WM_TRANSIENT_FOR | grep -q "window id"; then named=menu; fi
    if [ "$named" = "$1" ]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

# One run of the program: with or without a tray, the ways back to try.
run_case() {
  local withTray=$1; shift
  local trayPid="" appPid
  mkdir -p "$scratch/config-$withTray/Quorix Software Solutions" && mkdir -m 700 "$scratch/runtime-$withTray"
  if [ "$withTray" = tray ]; then
    trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true >"$scratch/trayer.log" 2>&1 &
    trayPid=$!
    pids+=($trayPid)
    wait_for 20 sh -c 'xdotool search --classname "^panel$"' || { fail "trayer did not start"; return; }
  fi
  QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$scratch/config-$withTray" XDG_RUNTIME_DIR="$scratch/runtime-$withTray" \
    "$program" >"$scratch/program-$withTray.log" 2>&1 &
  appPid=$!
  pids+=($appPid)
  local window=""
  local deadline=$((SECONDS + 30))
  while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
    window=$(xdotool search --onlyvisible --name "^Quorix FTP Server$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] || sleep 0.2
  done
  [ -n "$window" ] || { fail "$withTray: the window did not show"; cat "$scratch/program-$withTray.log"; return; }
  wait_for 10 is_state "$window" "IsViewable * * 1 Normal" || { fail "$withTray: not shown normally: $(window_state "$window")"; return; }
  # Let the window manager settle the first placement.
  sleep 0.5
  local before
  before=$(window_state "$window")

  local iconX=0 iconY=0
  if [ -n "$trayPid" ]; then
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool search --classname "^panel$" | head -n 1 | xargs xdotool getwindowgeometry --shell)"
    iconX=$((X + WIDTH / 2)); iconY=$((Y + HEIGHT / 2))
  fi
  for way in "$@"; do
    local failuresBefore=$failures
    xdotool windowminimize "$window"
    if [ -n "$trayPid" ]; then
      # Off the screen and out of the taskbar; no frame stays behind.
      wait_for 10 is_state "$window" "IsUnMapped * * 0 *" ||
        fail "$withTray/$way: minimised, it stays: $(window_state "$window")"
    else
      wait_for 10 is_state "$window" "IsUnMapped * * 1 Iconic" ||
        fail "$withTray/$way: minimised, not in the taskbar: $(window_state "$window")"
    fi
    case $way in
      double-click) xdotool mousemove "$iconX" "$iconY" click --repeat 2 --delay 80 1 ;;
      show-dialog)
        # Qt takes in that the program lost the focus (its window went) only
        # after a short wait for a focus-in, and closes an open menu then:
        # with the focus on the icon, no such wait is pending when the menu
        # opens.
        xdotool windowfocus --sync "$(tray_window icon)"
        xdotool mousemove "$iconX" "$iconY" click 3
        local menu=""
        wait_for 10 tray_window menu && menu=$(tray_window menu)
        if [ -n "$menu" ]; then
          # The menu takes the keyboard a moment after it is on the screen;
          # keys typed before then go to the focus, which is given to the
          # menu first.
          xdotool windowfocus --sync "$menu"
          xdotool key Down Down Return
        else
          fail "$withTray/$way: no tray menu"
        fi ;;
      taskbar) xdotool windowactivate "$window" ;;
    esac
    wait_for 10 is_state "$window" "IsViewable * * 1 Normal" ||
      fail "$withTray/$way: did not come back: $(window_state "$window")"
    sleep 0.5
    local after
    after=$(window_state "$window")
    [ "$after" = "$before" ] || fail "$withTray/$way: came back as '$after', was '$before'"
    [ $failures -ne $failuresBefore ] || echo "ok $withTray/$way: $after"
  done
  kill -TERM "$appPid"
  local deadline2=$((SECONDS + 30))
  while kill -0 "$appPid" 2>/dev/null && [ $SECONDS -lt $deadline2 ]; do sleep 0.1; done
  kill -0 "$appPid" 2>/dev/null && fail "$withTray: the program did not end on SIGTERM"
  if [ -n "$trayPid" ]; then kill "$trayPid" 2>/dev/null || true; fi
}

run_case tray double-click show-dialog double-click
run_case no-tray taskbar taskbar

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "all passed"
