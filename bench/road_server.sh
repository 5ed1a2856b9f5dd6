# Sourced by the whole-process benchmarks of the road once BUILD is set: the
# programs checked, a work folder, a private X server, the road's helpers,
# and a local server root made and started for the run. Everything started
# goes at exit; the designers this run started are ended by process id
# (never by name: another designer on the machine is not ours to stop).
BIN=$BUILD/bin
for p in corvala kxdesk corvala-server; do
  [ -x "$BIN/$p" ] || { echo "no $p in $BIN" >&2; exit 2; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb and xdotool are needed" >&2; exit 2; }

WORK=$(mktemp -d)
ROOT=$WORK/server
STARTED=""
cleanup() {
  for p in $STARTED; do kill "$p" 2>/dev/null || true; done
  "$BIN/corvala-server" stop "$ROOT" >/dev/null 2>&1 || true
  kill "$XPID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/road.sh"

PASSWORD=bench-pass-1
printf '%s\n' "$PASSWORD" | "$BIN/corvala-server" init "$ROOT" --password-stdin >/dev/null
"$BIN/corvala-server" register "$ROOT" >/dev/null
"$BIN/corvala-server" start "$ROOT" >/dev/null

login() {  # the designer's frame after a login
  "$BIN/corvala" >/dev/null 2>&1 &
  local l
  l=$(wait_window '^Corvala$' 60)
  xdotool windowfocus --sync "$l"; sleep 0.3
  xdotool type --delay 5 1000; xdotool key Tab; xdotool type --delay 5 "$PASSWORD"; xdotool key Tab Down Return
  frame=$(wait_window "^Corvala - " 60)
  pid=$(xdotool getwindowpid "$frame")
  STARTED="$STARTED $pid"
  xdotool windowmove --sync "$frame" 40 40; xdotool windowsize --sync "$frame" 1200 850
}
# "Big" made by File New and saved by the designer, closed, then grown on
# the server to the given number of blocks (bench/bigdesign.py).
make_big() {  # blocks
  menu "$frame" f n
  dialog=$(wait_window '^New$' 20)
  xdotool windowfocus --sync "$dialog"; sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove $((X + 290)) $((Y + 184)) click 1; sleep 0.2
  xdotool type --delay 5 Big; xdotool key Tab ctrl+a; xdotool type --delay 5 7700; xdotool key Return
  wait_window 'Big' 20 >/dev/null || { import -window root "${SHOT_DIR:-$WORK}/whole-road-nonew.png"; echo "File New made no Big" >&2; exit 1; }
  before=$(shown); menu "$frame" f s; answer_boxes 8 "$before"
  before=$(shown); menu "$frame" f c; answer_boxes 4 "$before"
  SAVED=$(ls -t "$ROOT"/files/*/*/apps/*_7700_*.ed 2>/dev/null | head -1)
  [ -n "$SAVED" ] || { echo "the new application is not on the server" >&2; exit 1; }
  python3 "$(dirname "$0")/bigdesign.py" "$SAVED" "$SAVED.big" "$1" && mv "$SAVED.big" "$SAVED"
}
