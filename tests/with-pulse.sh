#!/usr/bin/env bash
# Runs a command beside a private PulseAudio server with one null sink
# ("test_sink"), in a runtime folder of its own.
set -euo pipefail
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export PULSE_RUNTIME_PATH="$runtime/pulse"
export HOME="${HOME:-$runtime}"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    --load="module-null-sink sink_name=test_sink norewinds=1" \
    --load="module-native-protocol-unix" >"$runtime/pulse.log" 2>&1 &
pulse_pid=$!
trap 'kill $pulse_pid 2>/dev/null || true; wait $pulse_pid 2>/dev/null || true; rm -rf "$runtime"' EXIT
for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start" >&2; cat "$runtime/pulse.log" >&2; exit 1; }
"$@"
