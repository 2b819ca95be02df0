#!/usr/bin/env bash
# The idle cost of the program through a private sound server with a null sink, as Debian
# desktops run PulseAudio or PipeWire: the program's CPU, the server's CPU while the program
# idles, and whether the sink suspends. The server runs in a temporary runtime directory on a
# Unix socket of its own (never this machine's server); the program runs with
# TOLVANE_PLATFORM=fake, a private data directory and private XDG directories.
#
#   bench/pulse/idle.sh [--server pulseaudio|pipewire] TOLVANE_BINARY [SECONDS]
#
# Prints "name: value unit" lines on stdout, named pulse_... for PulseAudio and pipewire_...
# for PipeWire; details on stderr.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/private-server.sh"

kind=pulseaudio
if [ "${1:-}" = --server ]; then
  kind=$2
  shift 2
fi
name=pulse
[ "$kind" = pipewire ] && name=pipewire
tolvane=$1
seconds=${2:-20}
work=$(mktemp -d /tmp/tolvane-pulse.XXXXXX)
tv=
cleanup() {
  [ -n "$tv" ] && kill "$tv" 2>/dev/null && wait "$tv" 2>/dev/null || true
  stop_private_server
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/data" "$work/xdg-run" "$work/config" "$work/share"
chmod 700 "$work/xdg-run"
start_private_server "$kind" "$work" suspend

env TOLVANE_PLATFORM=fake TOLVANE_DIALOGS=log QT_QPA_PLATFORM=offscreen \
  SDL_AUDIODRIVER=pulseaudio XDG_RUNTIME_DIR="$work/xdg-run" XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/share" TOLVANE_READY_FILE="$work/ready" \
  "$tolvane" --data-dir "$work/data" >/dev/null 2>"$work/tolvane.log" &
tv=$!
for _ in $(seq 600); do
  [ -s "$work/ready" ] && break
  sleep 0.1
done
[ -s "$work/ready" ] || { echo "bench/pulse/idle.sh: the program did not start" >&2; exit 1; }
# The output rests after two idle seconds (after 20 s at start: the window that comes up active
# counts as someone at it) and the sink suspends a second later (PipeWire: five); measured from
# then on.
for _ in $(seq 600); do
  [ "$(sink_state)" = SUSPENDED ] && break
  sleep 0.1
done
sleep 1

# CPU time in ns summed over the threads of the processes given (the kernel's ticks are 10 ms:
# too coarse for a fraction of a percent). All keep their threads while idle.
cpu_ns() {
  local sum=0 run _ p t
  for p in "$@"; do
    for t in /proc/"$p"/task/*/schedstat; do
      read -r run _ <"$t" && sum=$((sum + run))
    done
  done
  echo "$sum"
}
# Each thread's run time, for the details on stderr.
threads_ns() {
  for t in /proc/"$1"/task/*; do
    read -r run _ <"$t/schedstat" && echo "${t##*/} $run $(tr ' ' _ <"$t/comm")"
  done
}
threads0=$(threads_ns "$tv")
tv0=$(cpu_ns "$tv")
pa0=$(cpu_ns $server_pids)
suspended=0
samples=0
start=$(date +%s.%N)
for _ in $(seq "$seconds"); do
  sleep 1
  state=$(sink_state)
  samples=$((samples + 1))
  [ "$state" = SUSPENDED ] && suspended=$((suspended + 1))
done
end=$(date +%s.%N)
tv1=$(cpu_ns "$tv")
threads1=$(threads_ns "$tv")
join <(sort <<<"$threads0") <(sort <<<"$threads1") |
  awk -v s0="$start" -v s1="$end" '{ d = ($4 - $2) / 1e9 / (s1 - s0) * 100
    if (d >= 0.005) printf "bench/pulse/idle.sh: thread %s: %.3f %%\n", $3, d }' >&2
pa1=$(cpu_ns $server_pids)
awk -v a="$tv0" -v b="$tv1" -v c="$pa0" -v d="$pa1" -v s0="$start" -v s1="$end" \
  -v sus="$suspended" -v n="$samples" -v name="$name" 'BEGIN {
    span = s1 - s0
    printf "%s_idle_cpu_percent: %.2f %%\n", name, (b - a) / 1e9 / span * 100
    printf "%s_server_idle_cpu_percent: %.2f %%\n", name, (d - c) / 1e9 / span * 100
    printf "%s_sink_suspended: %d of %d samples\n", name, sus, n
  }'
