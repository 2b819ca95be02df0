#!/usr/bin/env bash
# How late a timetable entry is heard through a private sound server with a null sink:
# the program plays through SDL's pulseaudio driver, the sink's monitor is recorded as it
# comes, and the launch latency is read from that recording (program_bench --driver). Beside
# it, the buffering the server reports for the program's stream, which the sound passes on
# its way to the sink whatever the program does. The server runs in a temporary runtime
# directory on a Unix socket of its own (never this machine's server).
#
#   bench/pulse/launch-buffering.sh [--server pulseaudio|pipewire] PROGRAM_BENCH TOLVANE_BINARY
#                                   TONE MP3 [LAUNCHES]
#
# Prints "name: value unit" lines on stdout (pulseaudio_launch_latency_... and
# pulse_stream_buffering_... for PulseAudio; pipewire_driver_launch_latency_... and
# pipewire_stream_quantum_... for PipeWire); details on stderr.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/private-server.sh"

kind=pulseaudio
if [ "${1:-}" = --server ]; then
  kind=$2
  shift 2
fi
name=pulse
prefix=()
if [ "$kind" = pipewire ]; then
  name=pipewire
  prefix=(--figure-prefix pipewire_driver)
fi

bench=$1
tolvane=$2
tone=$3
mp3=$4
launches=${5:-30}
work=$(mktemp -d /tmp/tolvane-pulse-launch.XXXXXX)
rec=
pb=
cleanup() {
  [ -n "$pb" ] && kill "$pb" 2>/dev/null && wait "$pb" 2>/dev/null || true
  [ -n "$rec" ] && kill "$rec" 2>/dev/null && wait "$rec" 2>/dev/null || true
  stop_private_server
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bench"
# The program's window needs no screen here.
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
start_private_server "$kind" "$work" "" "$work/pulse.log"

# The monitor as it comes, in small fragments, so that the file grows with the sound.
parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=2 \
  >"$work/record.raw" &
rec=$!

"$bench" --tolvane "$tolvane" --work "$work/bench" --tone "$tone" --mp3 "$mp3" \
  --phases launch --launches "$launches" --driver pulseaudio --record "$work/record.raw" \
  "${prefix[@]}" >"$work/figures" &
pb=$!
# What the server buffers of the program's stream, sampled while the launches run. PipeWire's
# pulse server reports both latencies as 0; what it holds of a stream is the quantum the stream
# runs at (node.latency, frames/rate), one quantum a cycle.
: >"$work/latency"
while kill -0 "$pb" 2>/dev/null; do
  pactl list sink-inputs 2>/dev/null | awk -v kind="$kind" '
    /Buffer Latency:/ { b = $3 } /Sink Latency:/ { s = $3 }
    /node.latency = / { gsub(/"/, "", $3); split($3, q, "/"); if (q[2] > 0) quantum = q[1] / q[2] * 1000 }
    END { if (kind == "pipewire") { if (quantum != "") printf "%.2f\n", quantum }
          else if (b != "" || s != "") printf "%.2f\n", (b + s) / 1000 }' >>"$work/latency"
  sleep 0.5
done
wait "$pb" || true
pb=
cat "$work/figures"
if [ -s "$work/latency" ]; then
  what=stream_buffering
  [ "$kind" = pipewire ] && what=stream_quantum
  sort -n "$work/latency" | awk -v name="${name}_$what" '{ v[NR] = $1 } END {
    printf "bench/pulse/launch-buffering.sh: %s %.1f to %.1f ms over %d samples\n", name, v[1], v[NR], NR > "/dev/stderr"
    printf "%s_ms_median: %.1f ms\n", name, v[int((NR + 1) / 2)] }'
else
  echo "bench/pulse/launch-buffering.sh: the program's stream was never seen" >&2
fi
