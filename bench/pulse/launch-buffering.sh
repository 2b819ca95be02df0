#!/usr/bin/env bash
# How late a timetable entry is heard through a private PulseAudio server with a null sink:
# the program plays through SDL's pulseaudio driver, the sink's monitor is recorded as it
# comes, and the launch latency is read from that recording (program_bench --driver). Beside
# it, the buffering the server reports for the program's stream, which the sound passes on
# its way to the sink whatever the program does. The server runs in a temporary runtime
# directory on a Unix socket of its own (never this machine's server).
#
#   bench/pulse/launch-buffering.sh PROGRAM_BENCH TOLVANE_BINARY TONE MP3 [LAUNCHES]
#
# Prints "name: value unit" lines on stdout; details on stderr.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/private-server.sh"

bench=$1
tolvane=$2
tone=$3
mp3=$4
launches=${5:-30}
work=$(mktemp -d /tmp/tolvane-pulse-launch.XXXXXX)
pa=
rec=
pb=
cleanup() {
  [ -n "$pb" ] && kill "$pb" 2>/dev/null && wait "$pb" 2>/dev/null || true
  [ -n "$rec" ] && kill "$rec" 2>/dev/null && wait "$rec" 2>/dev/null || true
  [ -n "$pa" ] && kill "$pa" 2>/dev/null && wait "$pa" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bench"
# The program's window needs no screen here.
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
start_private_pulse "$work" "" "$work/pulse.log"

# The monitor as it comes, in small fragments, so that the file grows with the sound.
parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=2 \
  >"$work/record.raw" &
rec=$!

"$bench" --tolvane "$tolvane" --work "$work/bench" --tone "$tone" --mp3 "$mp3" \
  --phases launch --launches "$launches" --driver pulseaudio --record "$work/record.raw" \
  >"$work/figures" &
pb=$!
# What the server buffers of the program's stream, sampled while the launches run.
: >"$work/latency"
while kill -0 "$pb" 2>/dev/null; do
  pactl list sink-inputs 2>/dev/null | awk '
    /Buffer Latency:/ { b = $3 } /Sink Latency:/ { s = $3 }
    END { if (b != "" || s != "") printf "%.2f\n", (b + s) / 1000 }' >>"$work/latency"
  sleep 0.5
done
wait "$pb" || true
pb=
cat "$work/figures"
if [ -s "$work/latency" ]; then
  sort -n "$work/latency" | awk '{ v[NR] = $1 } END {
    printf "bench/pulse/launch.sh: the stream buffered %.1f to %.1f ms over %d samples\n", v[1], v[NR], NR > "/dev/stderr"
    printf "pulse_stream_buffering_ms_median: %.1f ms\n", v[int((NR + 1) / 2)] }'
else
  echo "bench/pulse/launch.sh: the program's stream was never seen" >&2
fi
