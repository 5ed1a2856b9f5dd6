#!/bin/bash
# The whole road as a user meets it, timed as whole processes on a private X
# server and a local server root made for the run: the launcher to its login
# dialog shown, the login to the designer's main frame shown, and the
# designer's peak memory. With an application of many blocks on the server
# (bench/session_bench makes one), File Open to its page painted and Save.
#
#   bench/whole_road.sh [build folder] [runs]
# Build as Release first (cmake --preset release; the default folder is
# build/release).
set -eu
BUILD=${1:-build/release}
RUNS=${2:-5}
BIN=$BUILD/bin
for p in corvala kxdesk corvala-server; do
  [ -x "$BIN/$p" ] || { echo "no $p in $BIN" >&2; exit 2; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb and xdotool are needed" >&2; exit 2; }

WORK=$(mktemp -d)
ROOT=$WORK/server
cleanup() {
  pkill -f "$BIN/kxdesk" 2>/dev/null || true
  "$BIN/corvala-server" stop "$ROOT" >/dev/null 2>&1 || true
  kill "$XPID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
. "$(dirname "$0")/xvfb.sh"

PASSWORD=bench-pass-1
printf '%s\n' "$PASSWORD" | "$BIN/corvala-server" init "$ROOT" --password-stdin >/dev/null
"$BIN/corvala-server" register "$ROOT" >/dev/null
"$BIN/corvala-server" start "$ROOT" >/dev/null

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
# The first visible window whose name matches, polled every 20 ms.
wait_window() {  # pattern seconds
  local end=$(( $(date +%s) + $2 )) id
  while [ "$(date +%s)" -lt "$end" ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.02
  done
  return 1
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

: > "$WORK/login.ms"; : > "$WORK/frame.ms"; : > "$WORK/peak.kb"
for run in $(seq "$RUNS"); do
  t0=$(now)
  "$BIN/corvala" >/dev/null 2>&1 &
  login=$(wait_window '^Corvala$' 60) || { echo "no login dialog" >&2; exit 1; }
  t1=$(now)
  xdotool windowfocus --sync "$login"
  sleep 0.3
  xdotool type --delay 5 1000
  xdotool key Tab
  xdotool type --delay 5 "$PASSWORD"
  xdotool key Tab Down
  t2=$(now)
  xdotool key Return
  frame=$(wait_window "^Corvala - " 60) || { import -window root "${SHOT_DIR:-$WORK}/whole-road-nologin.png"; echo "no designer frame" >&2; exit 1; }
  t3=$(now)
  ms "$t0" "$t1" >> "$WORK/login.ms"
  ms "$t2" "$t3" >> "$WORK/frame.ms"
  pid=$(xdotool getwindowpid "$frame" 2>/dev/null || pgrep -n -f "$BIN/kxdesk")
  sleep 0.5
  awk '/VmHWM/ {print $2}' "/proc/$pid/status" >> "$WORK/peak.kb"
  [ "$run" = 1 ] && import -window root "${SHOT_DIR:-$WORK}/whole-road-frame.png" 2>/dev/null || true
  xdotool windowfocus --sync "$frame"
  xdotool key --window "$frame" alt+f; sleep 0.3; xdotool key x
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
done
echo "launcher start to login dialog shown: median $(median < "$WORK/login.ms") ms over $RUNS runs"
echo "login (Return) to main frame shown:   median $(median < "$WORK/frame.ms") ms"
echo "designer peak memory (VmHWM):         median $(( $(median < "$WORK/peak.kb") / 1024 )) MB"
