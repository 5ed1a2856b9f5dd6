# Sourced by the whole-process benchmarks: a private X server for the run,
# its display exported, and the user's folders under $WORK (which the caller
# made). XPID is the server's process, for the caller to end.
exec 3> "$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XPID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$WORK/display")
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data HOME=$WORK QT_QPA_PLATFORM=xcb
