#!/bin/bash
# The whole road as a user meets it, timed as whole processes on a private X
# server and a local server root made for the run: the launcher to its login
# dialog shown, the login to the designer's main frame shown, and the
# designer's peak memory; then an application of 2,000 blocks on the server
# (bench/bigdesign.py makes it from a new application the designer saved):
# File Open to its page painted, Save, and the designer's peak memory with it.
# "Painted" is the designer idle again after the title shows the application
# (its CPU time still for 200 ms).
#
#   bench/whole_road.sh [build folder] [runs]
# Build as Release first (cmake --preset release; the default folder is
# build/release).
set -eu
BUILD=${1:-build/release}
RUNS=${2:-5}
. "$(dirname "$0")/road_server.sh"

: > "$WORK/login.ms"; : > "$WORK/frame.ms"; : > "$WORK/peak.kb"
for run in $(seq "$RUNS"); do
  t0=$(now)
  "$BIN/corvala" >/dev/null 2>&1 &
  STARTED="$STARTED $!"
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
  pid=$(xdotool getwindowpid "$frame")
  STARTED="$STARTED $pid"
  sleep 0.5
  awk '/VmHWM/ {print $2}' "/proc/$pid/status" >> "$WORK/peak.kb"
  [ "$run" = 1 ] && import -window root "${SHOT_DIR:-$WORK}/whole-road-frame.png" 2>/dev/null || true
  xdotool windowfocus --sync "$frame"
  xdotool key --window "$frame" alt+f; sleep 0.3; xdotool key x
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
done

# The 2,000-block application.
BLOCKS=${BLOCKS:-2000}
login
make_big "$BLOCKS"
rm -f "$XDG_DATA_HOME"/corvala/drives/c/*/*/Uprog/Big.*

open_big() {  # the File Open of Big, timed to its title and to the designer idle
  local dlg="" t0 t1 t2
  # (A key sent while the frame is still taking the keyboard is lost: the
  # menu is asked again.)
  for _ in 1 2 3; do
    menu "$frame" f o
    dlg=$(wait_window '^Open$' 10) && break
  done
  [ -n "$dlg" ] || { import -window root "${SHOT_DIR:-$WORK}/whole-road-noopen.png"; echo "File Open showed no dialog" >&2; exit 1; }
  xdotool windowfocus --sync "$dlg"; sleep 0.3
  xdotool key Tab; xdotool type --delay 5 Big
  t0=$(now); xdotool key Return
  wait_window '\[Big' 60 >/dev/null || { echo "Big did not open" >&2; exit 1; }
  t1=$(now); wait_idle "$pid"; t2=$(now)
  echo "$(ms "$t0" "$t1") $(( $(ms "$t0" "$t2") - 200 ))"
}
read -r first_title first_idle < <(open_big)
import -window root "${SHOT_DIR:-$WORK}/whole-road-big.png" 2>/dev/null || true
# Save: the routing of the read gotos changed the design ("Big *"); the title
# loses its mark once the save (with its build) is done.
before=$(shown); menu "$frame" f s; t0=$(now)
answer_boxes 30 "$before" &
ANS=$!
wait_window '\[Big\]$' 120 >/dev/null || { echo "Big was not saved" >&2; exit 1; }
t1=$(now)
wait $ANS
save_ms=$(ms "$t0" "$t1")
before=$(shown); menu "$frame" f c; answer_boxes 4 "$before"
read -r second_title second_idle < <(open_big)
big_kb=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")

echo "launcher start to login dialog shown: median $(median < "$WORK/login.ms") ms over $RUNS runs"
echo "login (Return) to main frame shown:   median $(median < "$WORK/frame.ms") ms"
echo "designer peak memory (VmHWM):         median $(( $(median < "$WORK/peak.kb") / 1024 )) MB"
echo "File Open of $BLOCKS blocks, as made:   title $first_title ms, page painted $first_idle ms"
echo "File Open of $BLOCKS blocks, as saved:  title $second_title ms, page painted $second_idle ms"
echo "Save of it (to its title's mark gone): $save_ms ms"
echo "designer peak memory with it open:      $(( big_kb / 1024 )) MB"
