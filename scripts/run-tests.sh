#!/usr/bin/env bash
# Runs every test: starts an Xvfb display and a PulseAudio daemon with a null sink for the
# tests that need them, runs ctest, and stops both again.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RUNTIME=$(mktemp -d /tmp/kvtest.XXXXXX)
. scripts/services.sh
end_on_exit "$RUNTIME"

# Under CI a service that does not come up fails the run; elsewhere the tests that need it skip.
service_missing() {
  echo "$1" >&2
  if [ "${CI:-}" = "true" ]; then exit 1; fi
}

# X display.
xvfb_up=1
start_xvfb "$RUNTIME" 1280x1024x24 || xvfb_up=0
PIDS+=("$XVFB_PID")
[ "$xvfb_up" = 1 ] || { cat "$RUNTIME/xvfb.log" >&2; service_missing "Xvfb did not start"; }

# Sound server with a null sink.
export XDG_RUNTIME_DIR="$RUNTIME/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
  --load="module-null-sink sink_name=kvnull" --load="module-always-sink" \
  >"$RUNTIME/pulse.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { cat "$RUNTIME/pulse.log" >&2; service_missing "PulseAudio did not start"; }
pactl set-default-sink kvnull >/dev/null 2>&1 || true

# WebEngine refuses to run as root with its sandbox on.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QT_QPA_PLATFORM=offscreen

ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 600 "$@"
