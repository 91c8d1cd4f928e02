#!/usr/bin/env bash
# The real monitor on a virtual X server against the simulated module: the window appears with
# its caption, OPEN then AVG_8 make the module receive "2AVG2", and a screenshot of the live
# window is kept.
# usage: xvfb_window_test.sh MONITOR SIMULATOR SCREENSHOT
set -euo pipefail
monitor=$1 simulator=$2 screenshot=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

# shellcheck source=../../scripts/live-session.sh
source "$here/../../scripts/live-session.sh"
trap session_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- simulator log" >&2
    cat "$SIM_LOG" >&2
    exit 1
}

session_start_sim "$simulator"
session_start_xvfb
export QT_QPA_PLATFORM=xcb
session_start_monitor "$monitor"
session_find_window || fail "no window captioned '$SESSION_CAPTION'"

session_click 448 257 69 25 # OPEN
sleep 2
session_click 237 239 25 22 # AVG_8
for _ in $(seq 50); do
    grep -qx 'sim: command 2AVG2' "$SIM_LOG" && break
    sleep 0.1
done
grep -qx 'sim: command 2AVG2' "$SIM_LOG" || fail "the module did not receive 2AVG2"

sleep 1
session_screenshot "$screenshot" || fail "no screenshot"
kill -0 "$MONITOR_PID" || fail "the monitor has ended"
echo "screenshot of the live window: $screenshot"
