#!/usr/bin/env bash
# tests/smoke/window_smoke.sh: starts the real host under Xvfb with a small window
# manager and checks the one window (title, full screen), that the packed page
# called the host through the bridge, and that closing the window ends the host.
# Usage: window_smoke.sh PATH_TO_VELTO. Exit 77 (skip) only when Xvfb is missing.
set -uo pipefail

readonly VELTO=${1:?usage: window_smoke.sh PATH_TO_VELTO}
readonly TITLE='Farmacia La Quorvane — POS'
readonly DEADLINE_S=${VELTO_SMOKE_DEADLINE_S:-60}

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (Debian package xvfb)"
  exit 77
fi
for tool in openbox:openbox xprop:x11-utils xdotool:xdotool wmctrl:wmctrl; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    echo "FAIL: ${tool%%:*} is missing (Debian package ${tool#*:})"
    exit 1
  fi
done

work=$(mktemp -d)
xvfb_pid='' wm_pid='' host_pid=''
cleanup() {
  for pid in "$host_pid" "$wm_pid" "$xvfb_pid"; do
    [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  if [[ -s $work/host.log ]]; then
    echo "--- host stderr ---"
    cat "$work/host.log"
  fi
  exit 1
}

# A child that has ended stays a zombie until waited for: kill -0 still succeeds.
host_alive() {
  local state
  state=$(ps -o stat= -p "$host_pid" 2>/dev/null) && [[ $state != Z* ]]
}

# Polls a condition until it holds or the deadline passes (waits on the outcome,
# not on a guess of how long it takes).
wait_for() {
  local what=$1
  shift
  local give_up=$((SECONDS + DEADLINE_S))
  until "$@"; do
    if [[ -n $host_pid ]] && ! host_alive; then
      fail "the host ended while waiting for: $what"
    fi
    ((SECONDS < give_up)) || fail "timed out after ${DEADLINE_S}s waiting for: $what"
    sleep 0.1
  done
}

# A free display: Xvfb picks the number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for "Xvfb to report its display" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

mkdir -p "$work/home" "$work/config"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"

# Without a window manager nothing sets _NET_WM_STATE; openbox honours full screen.
openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for "the window manager" wm_ready

VELTO_LOG=debug "$VELTO" >"$work/host.out" 2>"$work/host.log" &
host_pid=$!

# (a) exactly one top-level window with the exact title, belonging to the host.
titled_windows() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
    [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$TITLE" ]] && echo "$id"
  done
}
one_titled_window() { [[ $(titled_windows | wc -l) -eq 1 ]]; }
wait_for "one window titled '$TITLE'" one_titled_window
win=$(titled_windows)
[[ $(xdotool getwindowpid "$win") == "$host_pid" ]] || fail "window $win does not belong to the host (pid $host_pid)"
echo "ok: one window '$TITLE' ($win)"

# (b) full screen, as the window manager sees it.
is_fullscreen() { xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN; }
wait_for "the window to be full screen" is_fullscreen
echo "ok: full screen ($(xprop -id "$win" _NET_WM_STATE))"

# (c) the packed page loaded and its start-up calls went through the bridge and
# were answered (calls from any other origin are refused before the bridge): the
# start-up opens the local database and lists its tables.
page_called() { grep -qF '[debug] bridge: sql|select -> ok' "$work/host.log"; }
wait_for "the page's start-up query of the local database" page_called
echo "ok: the page queried pos.db through the bridge and the host answered"

# (d) closing the window ends the process promptly with code 0.
wmctrl -i -c "$win" || fail "wmctrl could not ask the window to close"
# The watchdog only bounds a hang; the outcome itself is waited for.
(
  sleep 10 &
  sleeper=$!
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  wait "$sleeper" && kill -KILL "$host_pid"
) 2>/dev/null &
watchdog=$!
wait "$host_pid"
code=$?
kill "$watchdog" 2>/dev/null
wait "$watchdog" 2>/dev/null
host_pid=''
((code != 137)) || fail "the host was still running 10s after the window was closed"
((code == 0)) || fail "the host exited with code $code after the window closed"
echo "ok: closing the window ended the host with code 0"
