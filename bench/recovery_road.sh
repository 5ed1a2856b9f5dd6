#!/bin/bash
# Work that survives, timed as whole processes on a private X server and a
# local server root made for the run: an application of 2,000 blocks
# (bench/bigdesign.py) opened with auto-save at one minute; the auto-save
# tick of the frame's timer, from the designer leaving idle to the work file
# written; then kill -9, a new login, and Yes to the recovery question to the
# restored window's title shown and its page painted, side by side with a
# File Open of the same application. "Painted" is the designer idle again
# (its CPU time still for 200 ms).
#
#   bench/recovery_road.sh [build folder]
# Build as Release first (the default folder is build/release).
set -eu
BUILD=${1:-build/release}
. "$(dirname "$0")/road_server.sh"
# Auto-save every minute.
mkdir -p "$XDG_CONFIG_HOME/corvala"
printf '[Main]\r\nAuto Save Enabled=TRUE\r\nAuto Save Interval=1\r\n' >> "$XDG_CONFIG_HOME/corvala/QUERBALT.INI"

work_file() { ls "$XDG_DATA_HOME"/corvala/drives/c/*/*/Uprog/Big.[eE][dD] 2>/dev/null | head -1; }

# The application, made and saved by the designer, then grown on the server.
login
make_big 2000

# File Open, timed as the recovery is below; the timer starts with it.
for _ in 1 2 3; do
  menu "$frame" f o
  dlg=$(wait_window '^Open$' 10) && break
done
xdotool windowfocus --sync "$dlg"; sleep 0.3
xdotool key Tab; xdotool type --delay 5 Big
t0=$(now); xdotool key Return
wait_window '\[Big' 60 >/dev/null
t1=$(now); wait_idle "$pid"; t2=$(now)
open_title=$(ms "$t0" "$t1"); open_idle=$(( $(ms "$t0" "$t2") - 200 ))
# An opened application is unchanged: an announcement dropped left of the
# grid gives the tick something to save.
eval "$(xdotool getwindowgeometry --shell "$frame")"
xdotool mousemove --sync $((X + 26)) $((Y + 68)) click 1; sleep 0.4
drag="mousemove --sync $((X + 56)) $((Y + 103)) sleep 0.2 mousedown 1 sleep 0.2"
for i in 1 2 3 4 5 6 7 8; do
  drag="$drag mousemove $((X + 56 + 244 * i / 8)) $((Y + 103 + 397 * i / 8)) sleep 0.1"
done
xdotool $drag sleep 0.2 mouseup 1
naming=$(wait_window '^Add Announcement Block$' 20) || { echo "no naming dialog for the dropped block" >&2; exit 1; }
xdotool windowfocus --sync "$naming"; sleep 0.3
xdotool type --delay 5 Welcome; xdotool key Return; sleep 0.5
title=$(xdotool getwindowname "$(wait_window '\[Big' 5)")
case "$title" in
  *'*]'*) ;;
  *) echo "Big is not changed by the dropped block: the tick has nothing to save ($title)" >&2; exit 1 ;;
esac
WF=$(work_file)
before_mtime=$(stat -c %y "$WF" 2>/dev/null || echo none)
# The tick: from the designer leaving idle (its CPU time still for 200 ms
# before) to the work file replaced, polled every 5 ms within 90 s of the
# open.
last=$(cpu_ticks "$pid"); last_change=$(now); tick_start=""; end=$(( $(date +%s) + 90 ))
while [ "$(date +%s)" -lt "$end" ]; do
  cur=$(cpu_ticks "$pid"); t=$(now)
  if [ "$cur" != "$last" ]; then
    [ $(( (t - last_change) / 1000000 )) -ge 200 ] && tick_start=$t
    last_change=$t; last=$cur
  fi
  m=$(stat -c %y "$(work_file)" 2>/dev/null || echo none)
  if [ "$m" != "$before_mtime" ]; then tick_end=$(now); break; fi
  sleep 0.005
done
[ -n "${tick_end:-}" ] || { echo "the work file was not written by the tick" >&2; exit 1; }
autosave_ms=$(ms "${tick_start:-$tick_end}" "$tick_end")
sleep 1
kill -9 "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done

# A new login: the recovery question, Yes, the restored window.
login
q=$(wait_window '^Corvala$' 60) || { import -window root "$WORK/no-question.png"; echo "no recovery question" >&2; exit 1; }
xdotool windowfocus --sync "$q"; sleep 0.3
t0=$(now); xdotool key Return
wait_window '\[Big' 60 >/dev/null || { echo "Big was not restored" >&2; exit 1; }
t1=$(now); wait_idle "$pid"; t2=$(now)
restore_title=$(ms "$t0" "$t1"); restore_idle=$(( $(ms "$t0" "$t2") - 200 ))

echo "auto-save tick of 2000 blocks (idle to work file written): $autosave_ms ms"
echo "restore at login of 2000 blocks (Yes to title / painted):  $restore_title ms / $restore_idle ms"
echo "File Open of the same (Return to title / painted):         $open_title ms / $open_idle ms"
