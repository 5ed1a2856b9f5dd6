# Sourced by the whole-process benchmarks that drive the designer on their
# private X server: clocks, waiting for windows and for the designer to go
# idle, the menus, and the questions a step brings up answered.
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
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
wait_idle() {  # pid: until the CPU time stands still for 200 ms
  local last now_t still=0
  last=$(cpu_ticks "$1")
  while [ $still -lt 4 ]; do
    sleep 0.05
    now_t=$(cpu_ticks "$1")
    if [ "$now_t" = "$last" ]; then still=$((still + 1)); else still=0; last=$now_t; fi
  done
}
menu() {  # frame menu item
  xdotool windowfocus --sync "$1"; sleep 0.3
  xdotool key alt+"$2"; sleep 0.4; xdotool key "$3"
}
shown() { xdotool search --onlyvisible --classname . 2>/dev/null | sort; }
answer_boxes() {  # seconds windows-before: the windows that came after those
  # (a save's questions and messages), each answered with its default button
  local before=$2 box end=$(( $(date +%s) + $1 ))
  while [ "$(date +%s)" -lt "$end" ]; do
    sleep 0.1
    box=$(comm -13 <(echo "$before") <(shown) | tail -1)
    if [ -n "$box" ]; then xdotool windowfocus --sync "$box" 2>/dev/null; xdotool key Return; fi
  done
}
