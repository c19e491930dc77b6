#!/usr/bin/env bash
# What the application costs a performer's machine: the whole process's CPU time (user and
# system, all threads, from /proc/<pid>/stat) over a fixed window, in three situations:
#   idle        a fresh project, nothing moves
#   one loop    one scene whose loop was recorded by a drag on the pad, playing
#   16 x 8      16 layers of 8 recorded scenes each, all shown, the current one playing
# The application runs under its own Xvfb with openbox (software rendering), with its store in
# a scratch folder, in the window size it opens with (932 x 430). A measurement, not a test:
# the figures depend on the machine and its load.
#
#   bench/app-cpu.sh [binary] [seconds per window]
set -euo pipefail
cd "$(dirname "$0")/.."

binary=${1:-build/hosts/standalone/orvalund-ff}
seconds=${2:-10}
for tool in Xvfb openbox xdotool wmctrl xdpyinfo python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb openbox xdotool wmctrl x11-utils)"; exit 2; }
done
[ -x "$binary" ] || { echo "no application at $binary (cmake --build build)"; exit 2; }

scratch=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

n=140
while [ -e "/tmp/.X${n}-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

ticks=$(getconf CLK_TCK)
app=""
window=""

start_app() {
    ORVALUND_FF_SETTINGS_DIR="$scratch/store" "$binary" >"$scratch/app.log" 2>&1 &
    app=$!
    window=""
    for _ in $(seq 1 900); do
        window=$(xdotool search --onlyvisible --name '^orvalund-ff$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "the application's window did not show:"; cat "$scratch/app.log"; exit 1; }
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    sleep 2
}

stop_app() {
    # As the close button does, through the window manager: the project is written.
    for _ in $(seq 1 20); do
        kill -0 "$app" 2>/dev/null || break
        wmctrl -i -c "$window" >/dev/null 2>&1 || true
        sleep 0.5
    done
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
}

cpu_ticks() { # utime + stime of the whole process
    awk '{ print $14 + $15 }' "/proc/$app/stat"
}

measure() { # label
    sleep 1
    local before after
    before=$(cpu_ticks)
    sleep "$seconds"
    after=$(cpu_ticks)
    python3 -c "print(f'$1: {100.0 * ($after - $before) / $ticks / $seconds:.2f} % of a core over $seconds s')"
}

# Window coordinates of the pad (5 px margins, the 36 px row and a 4 px gap below it) and of
# the hold-mode switch's "loop" segment.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1 || true; sleep 0.3; }
record_loop() {
    click 125 406
    xdotool mousemove --window "$window" 466 195 mousedown 1 || true
    python3 -c "
import math
for step in range(61):
    t = step / 60 * 2 * math.pi
    print(int(466 + 250 * math.sin(t)), int(195 + 120 * math.sin(2 * t)))" >"$scratch/figure"
    while read -r x y; do
        xdotool mousemove --window "$window" "$x" "$y" || true
        sleep 0.03
    done <"$scratch/figure"
    xdotool mouseup 1 || true
    sleep 1
}

start_app
measure "idle"
record_loop
measure "one loop playing"
stop_app

store=$(find "$scratch/store" -type f -name '*orvalund-ff*' | head -n 1)
[ -n "$store" ] || { echo "the application left no project in $scratch/store"; exit 1; }
# The settings file (XML) keeps the project's text under "data". The recorded loop is copied
# into 16 layers of 8 scenes, each scene moved a little and every scene looping; layers and
# scenes are shown.
python3 - "$store" <<'EOF2'
import copy, json, sys
import xml.etree.ElementTree as ET
path = sys.argv[1]
tree = ET.parse(path)
value = next(v for v in tree.getroot().iter("VALUE") if v.get("name") == "data")
project = json.loads(value.get("val"))
session = project["main"]["session"]
layers = session["group"]["layers"]
scene = layers[0]["scenes"][0]
def shifted(values, by):
    # At most about a thousand steps: a loop recorded at the engine's rate holds tens of
    # thousands, and 128 of them would make the project slow to read.
    step = max(1, len(values) // 1000)
    return [min(1.0, max(0.0, v * 0.5 + by)) for v in values[::step]]
new_layers = []
for n in range(16):
    layer = copy.deepcopy(layers[0])
    scenes = []
    for i in range(8):
        s = copy.deepcopy(scene)
        data = s["automationData"]
        data["automation_X"] = shifted(data["automation_X"], 0.05 + 0.05 * i)
        data["automation_Y"] = shifted(data["automation_Y"], 0.05 + 0.025 * n)
        scenes.append(s)
    layer["scenes"] = scenes
    new_layers.append(layer)
session["group"]["layers"] = new_layers
session["enableLayers"] = True
session["enableScenes"] = True
value.set("val", json.dumps(project))
tree.write(path)
EOF2

start_app
measure "16 layers x 8 scenes, playing"
stop_app
