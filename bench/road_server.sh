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
