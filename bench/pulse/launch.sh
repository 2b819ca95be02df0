#!/usr/bin/env bash
# Launch latency through a private PulseAudio server with a null sink: the program rings a
# timetable's bells, and the first sound of each is found in the sink's monitor. The server runs
# in a temporary runtime directory on a Unix socket of its own (never this machine's server).
#
#   bench/pulse/launch.sh PROGRAM_BENCH TOLVANE_BINARY TONE MP3 [LAUNCHES]
#
# Prints "name: value unit" lines on stdout; details on stderr.
set -euo pipefail

bench=$1
tolvane=$2
tone=$3
mp3=$4
launches=${5:-20}
work=$(mktemp -d /tmp/tolvane-pulse.XXXXXX)
pa=
cleanup() {
  [ -n "$pa" ] && kill "$pa" 2>/dev/null && wait "$pa" 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/run" "$work/bench"
chmod 700 "$work/run"
cat >"$work/default.pa" <<PA
load-module module-null-sink sink_name=null
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/run/native
load-module module-suspend-on-idle timeout=1
set-default-sink null
PA
XDG_RUNTIME_DIR="$work/run" HOME="$work" pulseaudio -n -F "$work/default.pa" --daemonize=no \
  --exit-idle-time=-1 --disallow-exit --log-target=stderr --log-level=0 &
pa=$!
export PULSE_SERVER="unix:$work/run/native"
for _ in $(seq 300); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null

QT_QPA_PLATFORM=offscreen "$bench" --tolvane "$tolvane" --work "$work/bench" --tone "$tone" --mp3 "$mp3" \
  --phases pulselaunch --pulse-server "$PULSE_SERVER" --launches "$launches"
