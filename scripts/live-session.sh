# Shared by scripts/demo and the end-to-end test: runs the simulated module and the monitor,
# optionally on a virtual X server, and drives the window with xdotool. Source it, then call
# session_cleanup on exit.

SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/orteva-session.XXXXXX")
SESSION_PIDS=()
SESSION_CAPTION='ORTEVA DAZI(Ver 1.00)'

session_cleanup() {
    local i
    for ((i = ${#SESSION_PIDS[@]} - 1; i >= 0; i--)); do
        kill "${SESSION_PIDS[i]}" 2>/dev/null || true
        wait "${SESSION_PIDS[i]}" 2>/dev/null || true
    done
    SESSION_PIDS=()
    rm -rf "$SESSION_DIR"
}

# Waits up to $2 tenths of a second for file $1 to hold a line.
session_wait_line() {
    local tries=$2
    until [ -s "$1" ] && grep -q . "$1"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# session_start_sim SIMULATOR [ARGS...]: sets SIM_PORT; the simulator's log is $SIM_LOG.
session_start_sim() {
    local simulator=$1
    shift
    SIM_LOG="$SESSION_DIR/sim.log"
    "$simulator" "$@" >"$SESSION_DIR/sim.port" 2>"$SIM_LOG" &
    SESSION_PIDS+=($!)
    session_wait_line "$SESSION_DIR/sim.port" 100 || { cat "$SIM_LOG" >&2; return 1; }
    SIM_PORT=$(head -n 1 "$SESSION_DIR/sim.port")
}

# Starts a virtual X server on a free display and exports DISPLAY; sets XVFB_PID.
session_start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$SESSION_DIR/display" \
        2>"$SESSION_DIR/xvfb.log" &
    SESSION_PIDS+=($!)
    session_wait_line "$SESSION_DIR/display" 100 || { cat "$SESSION_DIR/xvfb.log" >&2; return 1; }
    export DISPLAY=":$(head -n 1 "$SESSION_DIR/display")"
    XVFB_PID=${SESSION_PIDS[-1]}
    unset WAYLAND_DISPLAY
}

# session_start_monitor MONITOR [ARGS...]: runs it on the simulator's port as COM1; sets
# MONITOR_PID.
session_start_monitor() {
    "$1" --device "COM1=$SIM_PORT" "${@:2}" &
    MONITOR_PID=$!
    SESSION_PIDS+=("$MONITOR_PID")
}

# Sets WINDOW_ID to the monitor's window once it is shown.
session_find_window() {
    WINDOW_ID=$(timeout 20 xdotool search --sync --onlyvisible --name \
        "^$(printf '%s' "$SESSION_CAPTION" | sed 's/[().]/\\&/g')\$" | head -n 1)
    [ -n "$WINDOW_ID" ]
}

# session_click X Y W H: clicks the middle of the control at that place in dialog units.
session_click() {
    local x=$(( ($1 * 2 + $3) * 9 / 8 )) y=$(( $2 * 2 + $4 ))
    xdotool mousemove --window "$WINDOW_ID" "$x" "$y" click 1
}

session_screenshot() {
    import -window "$WINDOW_ID" "$1"
}
