#!/usr/bin/env bash
# Runs a fuzz program with DISPLAY at an X server of its own that logs every client, and fails if
# the program connected. A fuzz process that holds a display dies with it (Xlib exits when the
# server goes), which libFuzzer reports as an exit of the target, not a fault of the input.
#
#   replay-reaches-no-display.sh <Xvfb> <program> [arguments...]
set -euo pipefail
xvfb="$1"
shift

work="$(mktemp -d)"
server=0
cleanup() {
    if [ "$server" -gt 0 ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Far above the usual displays: never 0, which programs without DISPLAY reach for.
display=""
for number in $(seq 520 583); do
    : > "$work/displayfd"
    "$xvfb" ":$number" -displayfd 3 -audit 2 -nolisten tcp -screen 0 640x480x24 \
        3>"$work/displayfd" 2>"$work/server.log" &
    server=$!

    # Xvfb writes the number once it listens, or ends at once when another server holds it.
    for _ in $(seq 100); do
        if [ -s "$work/displayfd" ] || ! kill -0 "$server" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done

    if [ -s "$work/displayfd" ] && kill -0 "$server" 2>/dev/null; then
        display=":$number"
        break
    fi

    wait "$server" 2>/dev/null || true
    server=0
done

if [ -z "$display" ]; then
    echo "no X server of its own from $xvfb" >&2
    exit 1
fi

DISPLAY="$display" "$@"

kill "$server"
wait "$server" 2>/dev/null || true
server=0

if grep -q "connected from" "$work/server.log"; then
    echo "the program connected to the X server at DISPLAY=$display:" >&2
    grep "connected from" "$work/server.log" >&2
    exit 1
fi

echo "no connection to the X server at DISPLAY=$display"
