#!/usr/bin/env bash
# Launch latency through a private sound server with a null sink: the program rings a
# timetable's bells, and the first sound of each is found in the sink's monitor. The server runs
# in a temporary runtime directory on a Unix socket of its own (never this machine's server).
# Then LAUNCHES emergency drills from the control socket, each once the sink has suspended:
# from the request to the first sound at the sink (..._resting_emergency_ms_...).
#
#   bench/pulse/launch.sh [--server pulseaudio|pipewire] PROGRAM_BENCH TOLVANE_BINARY TONE MP3
#                         [LAUNCHES]
#
# Prints "name: value unit" lines on stdout (pulse_launch_latency_... for PulseAudio,
# pipewire_launch_latency_... for PipeWire); details on stderr.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/private-server.sh"

kind=pulseaudio
if [ "${1:-}" = --server ]; then
  kind=$2
  shift 2
fi
# The output rests two seconds after a bell and is woken three before the next; PulseAudio
# suspends the sink a second into the rest, WirePlumber five seconds into it, so PipeWire's
# bells lie further apart for its sink to be suspended when the next is woken.
name=pulse
spacing=10
if [ "$kind" = pipewire ]; then
  name=pipewire
  spacing=15
fi

bench=$1
tolvane=$2
tone=$3
mp3=$4
launches=${5:-20}
work=$(mktemp -d /tmp/tolvane-pulse.XXXXXX)
cleanup() {
  stop_private_server
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bench"
start_private_server "$kind" "$work" suspend

QT_QPA_PLATFORM=offscreen "$bench" --tolvane "$tolvane" --work "$work/bench" --tone "$tone" --mp3 "$mp3" \
  --phases pulselaunch,pulseemergency --pulse-server "$PULSE_SERVER" --launches "$launches" \
  --figure-prefix "$name" --spacing "$spacing"
