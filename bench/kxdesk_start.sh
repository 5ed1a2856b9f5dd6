#!/bin/bash
# Start-up of the designer in local mode, as a whole process on a private X
# server: from the program's launch to its main window being mapped
# (the waiter sees its MapNotify), then closed again through File > Exit.
# Beside it, in interleaved rounds, the same measure for a bare Qt main
# window with a menu bar (bench_qtmain_peer, closed the same way), and for
# xmessage, the smallest X program a user would have.
#
#   bench/kxdesk_start.sh [path/to/kxdesk] [runs]
# Build both programs as Release first (build/release, -DCORVALA_BENCH=ON).
set -eu
KXDESK=${1:-build/release/bin/kxdesk}
RUNS=${2:-15}
[ -x "$KXDESK" ] || { echo "no designer at $KXDESK" >&2; exit 2; }
QTPEER=${QTPEER:-$(dirname "$KXDESK")/bench_qtmain_peer}
[ -x "$QTPEER" ] || { echo "no Qt peer at $QTPEER (build bench_qtmain_peer)" >&2; exit 2; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb and xdotool are needed" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'kill $XPID 2>/dev/null; rm -rf "$WORK"' EXIT
. "$(dirname "$0")/xvfb.sh"

cc -O2 -o "$WORK/mapwait" "$(dirname "$0")/kxdesk_mapwait.c" -lX11 || { echo "cannot build the waiter" >&2; exit 2; }

# One run: launch, wait for the mapped window (the waiter sees its MapNotify;
# xdotool search --sync only polls every half second), close it again and
# report the milliseconds.
measure() {  # title command...
  local title=$1; shift
  local ms wid cpu waiter
  rm -f "$WORK/fifo"; mkfifo "$WORK/fifo"
  "$WORK/mapwait" "$title" "$@" > "$WORK/fifo" 2>/dev/null &
  waiter=$!
  read -r ms wid cpu < "$WORK/fifo"
  if [ "$title" = Corvala ] || [ "$title" = "Qt main window" ]; then
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key --window "$wid" alt+f; sleep 0.2; xdotool key x
  else
    xdotool windowkill "$wid" >/dev/null 2>&1 || true
  fi
  wait "$waiter" >/dev/null 2>&1 || true
  echo "$ms $cpu"
}

# The median of a column (1: wall milliseconds, 2: the main thread's CPU).
median() { awk -v c="${1:-1}" '{print $c}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

measure Corvala "$KXDESK" >/dev/null  # first start: settings and run-time tree made
measure "Qt main window" "$QTPEER" >/dev/null
: > "$WORK/kxdesk.ms"
: > "$WORK/qt.ms"
: > "$WORK/xmessage.ms"
for _ in $(seq "$RUNS"); do
  measure Corvala "$KXDESK" >> "$WORK/kxdesk.ms"
  measure "Qt main window" "$QTPEER" >> "$WORK/qt.ms"
  measure xmessage xmessage -title xmessage "hello" >> "$WORK/xmessage.ms"
done
K=$(median < "$WORK/kxdesk.ms")
Q=$(median < "$WORK/qt.ms")
M=$(median < "$WORK/xmessage.ms")
KC=$(median 2 < "$WORK/kxdesk.ms")
QC=$(median 2 < "$WORK/qt.ms")
echo "kxdesk start to main window mapped: median ${K} ms over $RUNS runs (min $(sort -n "$WORK/kxdesk.ms" | head -1 | cut -d' ' -f1), max $(sort -n "$WORK/kxdesk.ms" | tail -1 | cut -d' ' -f1))"
echo "Qt main window with a menu bar:      median ${Q} ms (min $(sort -n "$WORK/qt.ms" | head -1 | cut -d' ' -f1), max $(sort -n "$WORK/qt.ms" | tail -1 | cut -d' ' -f1))"
echo "xmessage start to window mapped:     median ${M} ms"
echo "main thread's CPU until mapped:      kxdesk ${KC} ms, Qt main window ${QC} ms"
awk -v k="$K" -v q="$Q" 'BEGIN { printf "kxdesk / Qt main window: %.2fx (aim: at most 1.30x)\n", k / q }'
awk -v k="$KC" -v q="$QC" 'BEGIN { printf "kxdesk / Qt main window, CPU: %.2fx\n", k / q }'
