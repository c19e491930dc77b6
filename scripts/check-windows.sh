#!/usr/bin/env bash
# Checks the Windows deliverables that scripts/build-windows.sh put into build-windows/, on this
# Linux machine: what the files import and carry, read with MinGW's binutils, and how they run
# under wine on a virtual display with a desktop window manager. The application's screenshot
# is kept in build-windows/artifacts/. Ends with status 1 when any check fails.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$PWD/build-windows
app=$out/orvalund-ff.exe
module=$out/orvalund-ff.vst3/Contents/x86_64-win/orvalund-ff.vst3
module_check=$out/tests/windows/ovf_vst3_module_check.exe
host_check=$out/tests/windows/ovf_vst3_host_check.exe
timer_check=$out/tests/windows/ovf_timer_check.exe
artifacts=$out/artifacts
triple=x86_64-w64-mingw32

status=0
ok() { echo "ok: $*"; }
failed() {
    echo "FAILED: $*"
    status=1
}

echo "== Windows files"
for f in "$app" "$module" "$module_check" "$host_check" "$timer_check"; do
    [ -f "$f" ] || { echo "missing $f: run scripts/build-windows.sh first" >&2; exit 1; }
done

# MinGW's runtime and the libraries built with it are named lib*.dll or zlib1.dll; the
# deliverables must import only what Windows has.
for f in "$app" "$module"; do
    imports=$("$triple-objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
    runtime=$(grep -i -E '^(lib|zlib)' <<<"$imports" || true)
    if ! grep -q -i '^kernel32\.dll$' <<<"$imports"; then
        failed "$(basename "$f"): no import table read"
    elif [ -n "$runtime" ]; then
        failed "$(basename "$f") imports $(echo $runtime)"
    else
        ok "$(basename "$f") imports only system DLLs ($(echo $imports | wc -w) of them)"
    fi
done

headers=$("$triple-objdump" -p "$app")
if grep -q -E '^Subsystem[[:space:]]+00000002' <<<"$headers"; then
    ok "orvalund-ff.exe is a windowed program"
else
    failed "orvalund-ff.exe is not a windowed program: $(grep '^Subsystem' <<<"$headers")"
fi

exports=$("$triple-objdump" -p "$module" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
for entry in InitDll ExitDll GetPluginFactory; do
    grep -q -w "$entry" <<<"$exports" || failed "the plug-in module does not export $entry"
done

vendor=$(sed -n 's/.*vendorName = "\([^"]*\)".*/\1/p' app/ui/SetupController.h)
resources=$("$triple-windres" -i "$app" -O rc)
icon_groups=$(grep -c 'RT_GROUP_ICON' <<<"$resources" || true)
if [ "$icon_groups" = 2 ]; then
    ok "orvalund-ff.exe carries two icon groups"
else
    failed "orvalund-ff.exe carries $icon_groups icon groups, not two"
fi
for value in "\"CompanyName\", \"$vendor\"" '"ProductName", "orvalund-ff"' '"FileVersion", "1.0.0"' \
    '"ProductVersion", "1.0.0"'; do
    if grep -q -F "VALUE $value" <<<"$resources"; then
        ok "version block: $value"
    else
        failed "the version block lacks $value"
    fi
done
grep -q -E '^ *FILEVERSION 1, 0, 0, 0$' <<<"$resources" || failed "the version block's file version is not 1.0.0.0"

echo "== under wine"
wine=$(dpkg -L wine64 | grep '/wine64$' | head -n 1)
[ -x "$wine" ] || { echo "wine64 is missing: run scripts/build-windows.sh first" >&2; exit 1; }
# A fresh Windows folder each run, so that nothing of an earlier run is found; without the
# .NET and HTML engines wine asks no questions.
export WINEPREFIX=$out/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX" "$artifacts"
mkdir -p "$artifacts"
stop_wine() { WINEPREFIX=$out/wine-prefix "$(dirname "$wine")/wineserver64" -k 2>/dev/null || true; }

# JUCE's windows under wine are X windows; openbox gives them the size they ask for. The
# display is one of this script's own, also when the caller has one with another manager.
# It is up before the prefix is made: a prefix made without it shows the first program's
# window nowhere.
unset DISPLAY
source scripts/xvfb.sh
start_virtual_display openbox
trap 'stop_wine; kill $OVF_WM_PID $OVF_XVFB_PID 2>/dev/null || true' EXIT

"$wine" wineboot -i >/dev/null 2>&1
# The new prefix settles after wineboot returns, and a window made meanwhile is never shown:
# wait until wine's own processes have ended.
"$(dirname "$wine")/wineserver64" -w

settings=$out/settings
rm -rf "$settings"
mkdir -p "$settings"
export ORVALUND_FF_SETTINGS_DIR="$("$wine" winepath -w "$settings" 2>/dev/null)"

echo "-- the signalled timer that paces the pad's frames"
if "$wine" "$timer_check"; then
    ok "the signalled timer"
else
    failed "the signalled timer"
fi

module_path=$("$wine" winepath -w "$module" 2>/dev/null)
echo "-- the plug-in module, loaded as a host does"
if "$wine" "$module_check" "$module_path" 2>/dev/null; then
    ok "the plug-in module"
else
    failed "the plug-in module"
fi
echo "-- the plug-in in JUCE's VST3 host"
if "$wine" "$host_check" "$module_path" 2>/dev/null; then
    ok "the plug-in in JUCE's VST3 host"
else
    failed "the plug-in in JUCE's VST3 host"
fi

echo "-- the application"

# Bounds for a loaded machine: they only end a run that fails anyway.
wait_until() { # tenths of a second, command...
    local tenths=$1
    shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
app_window() { wmctrl -l | awk '$NF == "orvalund-ff" { print $1; exit }'; }
# What run_app looks at: the program's window $id, its screenshot $shot, its end in $ended.
shown_or_ended() { [ -n "$(app_window)" ] || [ -f "$ended" ]; }
app_ended() { [ -f "$ended" ]; }
sized() {
    size=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$size" = 932x430 ]
}
# A window that painted nothing is one flat colour; the interface has text and controls.
painted() { import -window "$id" "$shot" 2>/dev/null && [ "$(convert "$shot" -format '%k' info:)" -gt 16 ]; }

# Starts the application, waits for its window, leaves a screenshot, closes the window as a
# user would and checks how the program ended.
run_app() { # name of the run
    local run=$1
    local ended=$artifacts/$run.status shot=$artifacts/$run.png id size
    ("$wine" "$app" >"$artifacts/$run.log" 2>&1; echo $? >"$ended") &
    wait_until 1200 shown_or_ended || true
    id=$(app_window)
    if [ -z "$id" ]; then
        failed "$run: no window titled \"orvalund-ff\" appeared (log: $artifacts/$run.log)"
        stop_wine
        return
    fi
    ok "$run: the window \"orvalund-ff\" is shown"
    if wait_until 300 sized; then
        ok "$run: its client area is 932 x 430"
    else
        failed "$run: its client area is $size, not 932x430"
    fi
    # It paints when it is shown (wine gives JUCE no vertical blank to paint again after).
    if wait_until 300 painted; then
        ok "$run: the window is painted ($shot)"
    else
        failed "$run: the window is not painted ($shot)"
    fi
    wmctrl -i -c "$id"
    if ! wait_until 600 app_ended; then
        failed "$run: the program did not end after its window was closed"
        stop_wine
        return
    fi
    if [ "$(cat "$ended")" = 0 ]; then
        ok "$run: closing the window ends the program with status 0"
    else
        failed "$run: the program ended with status $(cat "$ended") (log: $artifacts/$run.log)"
    fi
}

stored_project() { grep -l 'name="data"' "$settings"/* 2>/dev/null | head -n 1; }

run_app first-start
store=$(stored_project)
if [ -n "$store" ]; then
    ok "the project is in the store ($(basename "$store"))"
    # A mark in the stored project, written back only by a program that read it: the first
    # layer's controller number for Hit becomes 119.
    mark='&quot;cc&quot;: 119,'
    sed -i 's/\(&quot;hit&quot;: {&#10; *&quot;cc&quot;: \)[0-9]*,/\1119,/' "$store"
    if ! grep -q -F "$mark" "$store"; then
        failed "the stored project has no layer to mark"
    else
        touch "$artifacts/marked"
        run_app second-start
        if [ ! "$store" -nt "$artifacts/marked" ]; then
            failed "started again, the program did not write the project when it closed"
        elif grep -q -F "$mark" "$store"; then
            ok "started again, the program loaded the stored project and kept it"
        else
            failed "started again, the program did not load the stored project"
        fi
    fi
else
    failed "the program left no project in the store"
fi

echo "(the Windows checks took $SECONDS s)"
exit $status
