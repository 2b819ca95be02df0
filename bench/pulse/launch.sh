#!/usr/bin/env bash
# Launch latency through a private PulseAudio server with a null sink: the program rings a
# timetable's bells, and the first sound of each is found in the sink's monitor. The server runs
# in a temporary runtime directory on a Unix socket of its own (never this machine's server).
#
#   bench/pulse/launch.sh PROGRAM_BENCH TOLVANE_BINARY TONE MP3 [LAUNCHES]
#
# Prints "name: value unit" lines on stdout; details on stderr.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/private-server.sh"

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

mkdir -p "$work/bench"
start_private_pulse "$work" suspend

QT_QPA_PLATFORM=offscreen "$bench" --tolvane "$tolvane" --work "$work/bench" --tone "$tone" --mp3 "$mp3" \
  --phases pulselaunch --pulse-server "$PULSE_SERVER" --launches "$launches"
