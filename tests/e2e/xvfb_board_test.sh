#!/usr/bin/env bash
# The real station board on a virtual X server, reading a real mosquitto that three recorders
# publish to, each following a simulated module: the tiles come up, the module whose SpO2 is
# below its limit turns the alarm's yellow, and a recorder killed with SIGKILL turns its tile
# grey through the broker's last will. Leaves a screenshot of the board.
# usage: xvfb_board_test.sh BOARD RECORDER SIMULATOR SCREENSHOT
set -euo pipefail
board=$1 recorder=$2 simulator=$3 screenshot=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in Xvfb xdotool mosquitto import convert; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

# shellcheck source=../../scripts/live-session.sh
source "$here/../../scripts/live-session.sh"
trap session_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    tail -n 20 "$SESSION_DIR"/*.log >&2 || true
    exit 1
}

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" \
    >"$SESSION_DIR/mosquitto.conf"
mosquitto -c "$SESSION_DIR/mosquitto.conf" 2>"$SESSION_DIR/broker.log" &
SESSION_PIDS+=($!)

# The alarm limits the recorders read: SpO2 below 90 alarms at once.
export XDG_CONFIG_HOME=$SESSION_DIR/config
mkdir -p "$XDG_CONFIG_HOME/orteva-dazi"
printf '[alarms]\nspo2_low=90\nspo2_low_delay=0\n' >"$XDG_CONFIG_HOME/orteva-dazi/orteva-dazi.conf"

# module NAME SIMULATOR-OPTIONS...: a simulated module and a recorder publishing it.
module() {
    local name=$1
    shift
    "$simulator" "$@" >"$SESSION_DIR/$name.port" 2>"$SESSION_DIR/$name-sim.log" &
    SESSION_PIDS+=($!)
    session_wait_line "$SESSION_DIR/$name.port" 100 || fail "$name: no simulator"
    "$recorder" --device "$(head -n 1 "$SESSION_DIR/$name.port")" --out "$SESSION_DIR/$name" \
        --publish "mqtt://127.0.0.1:$port" --station e2e --module "$name" \
        2>"$SESSION_DIR/$name-rec.log" &
    SESSION_PIDS+=($!)
    RECORDER_PID=$!
}
module m1
module m2 --spo2 85
module m3
killed=$RECORDER_PID

session_start_xvfb
export QT_QPA_PLATFORM=xcb
"$board" --broker "mqtt://127.0.0.1:$port" 2>"$SESSION_DIR/board.log" &
SESSION_PIDS+=($!)
WINDOW_ID=$(timeout 20 xdotool search --sync --onlyvisible --name '^orteva-dazi board$' | head -n 1)
[ -n "$WINDOW_ID" ] || fail "no board window"

# pixels COLOUR: how many pixels of the board's window have that colour.
pixels() {
    session_screenshot "$SESSION_DIR/shot.png"
    convert "$SESSION_DIR/shot.png" -alpha off txt:- | grep -ci " $1 " || true
}
# wait_for COLOUR WHAT: waits up to 30 s for a tile's worth of that colour.
wait_for() {
    for _ in $(seq 60); do
        [ "$(pixels "$1")" -gt 2000 ] && return 0
        sleep 0.5
    done
    fail "no $2 tile on the board"
}
wait_for '#FFC000' "yellow (alarm)"
kill -KILL "$killed"
wait_for '#B8B8B8' "grey (offline)"
cp "$SESSION_DIR/shot.png" "$screenshot"
echo "the board showed the alarm and the module that went away"
