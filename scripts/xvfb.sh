# Sourced: starts a virtual display with a window manager unless one is reachable already.
# The manager is matchbox unless named: "openbox" keeps windows at the size they ask for.
start_virtual_display() {
    local manager=${1:-matchbox}
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        return
    fi
    local n=99
    while [ -e "/tmp/.X${n}-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    OVF_XVFB_PID=$!
    export DISPLAY=":$n"
    # Bounds for a slow, loaded machine; they only end a start that fails anyway.
    for _ in $(seq 1 300); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    if [ "$manager" = openbox ]; then
        openbox --sm-disable >/dev/null 2>&1 &
    else
        matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
    fi
    OVF_WM_PID=$!
    # A window opened before the manager is up finds none of its atoms, and JUCE then fails
    # with an X error, so wait until the manager announces itself.
    for _ in $(seq 1 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    trap 'kill $OVF_WM_PID $OVF_XVFB_PID 2>/dev/null || true' EXIT
}
