#!/usr/bin/env bash
# Runs a command on a desktop of its own, as users have one: a virtual display
# of 1920×1200 with the openbox window manager, which places and focuses the
# windows and publishes the work area. The X server picks a free display
# number itself (-displayfd), so runs side by side never share one. Both are
# stopped by their own pid when the command ends; its exit code is returned.
#   desktop_session.sh <command> [arguments...]
set -u
screen="${VELK_DESKTOP_SCREEN:-1920x1200x24}"
work="$(mktemp -d "${TMPDIR:-/tmp}/velk-desktop.XXXXXX")"
xvfb=""
wm=""

stop() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

# Waits up to 30 s for a condition (a hang guard: both start in well under a second).
wait_for() {
  local i
  for i in $(seq 1 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
if ! wait_for test -s "$work/display"; then
  echo "desktop_session: the X server did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
# The window manager is up once it has announced itself and the work area.
wm_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q "="
}
if ! wait_for wm_ready; then
  echo "desktop_session: openbox did not start" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

"$@"
rc=$?
exit $rc
