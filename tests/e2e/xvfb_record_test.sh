#!/usr/bin/env bash
# The real monitor recording on a virtual X server against the simulated module: a stop signal
# (SIGTERM, SIGINT, SIGHUP) and the loss of the display each end it with every file of the
# recording finished: a signal file that states its data records and that MNE reads, and
# summary.json.
# usage: xvfb_record_test.sh MONITOR SIMULATOR PYTHON READ_SIGNALS
set -euo pipefail
monitor=$1 simulator=$2 python=$3 read_signals=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

# shellcheck source=../../scripts/live-session.sh
source "$here/../../scripts/live-session.sh"
trap session_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# record_until NAME HOW: records into $SESSION_DIR/recording-NAME until HOW (a signal name, or "display")
# ends the monitor, then checks the recording's files.
record_until() {
    local name=$1 how=$2 out="$SESSION_DIR/recording-$1" folder status=0
    session_start_sim "$simulator"
    session_start_xvfb
    export QT_QPA_PLATFORM=xcb
    session_start_monitor "$monitor" --record "$out"
    session_find_window || fail "$name: no window"
    session_click 448 257 69 25 # OPEN
    for _ in $(seq 100); do
        folder=$(find "$out" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)
        [ -n "$folder" ] && [ "$(wc -l <"$folder/trend.csv" 2>/dev/null || echo 0)" -ge 4 ] && break
        sleep 0.1
    done
    [ -n "$folder" ] || fail "$name: no recording folder"
    if [ "$how" = display ]; then
        kill "$XVFB_PID"
    else
        kill -s "$how" "$MONITOR_PID"
    fi
    wait "$MONITOR_PID" || status=$?
    echo "$name: the monitor ended with status $status"
    [ -s "$folder/summary.json" ] || fail "$name: no summary.json"
    local records
    records=$(head -c 244 "$folder/signals.edf" | tail -c 8 | tr -d ' ')
    [ "$records" -ge 3 ] 2>/dev/null || fail "$name: the signal file states '$records' data records"
    "$python" "$read_signals" "$folder/signals.edf" | grep -q '"Pleth"' ||
        fail "$name: MNE cannot read the signal file"
    session_cleanup
    SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/orteva-session.XXXXXX")
}

for how in TERM INT HUP display; do
    record_until "$how" "$how"
done
echo "every ending left the recording whole"
