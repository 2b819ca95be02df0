# Sourced by the PulseAudio benchmarks. start_private_pulse WORK [suspend] [LOG] starts a
# private PulseAudio server with a null sink named "null", in WORK/run on a Unix socket of its
# own (never this machine's server), waits until it answers, sets $pa to its pid and exports
# PULSE_SERVER. With "suspend" the sink suspends after a second without sound. LOG: a file for
# its log at level 1; without it the server logs errors only, to stderr.
start_private_pulse() {
  local work=$1 suspend=${2:-} log=${3:-}
  mkdir -p "$work/run"
  chmod 700 "$work/run"
  {
    echo "load-module module-null-sink sink_name=null"
    echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$work/run/native"
    if [ "$suspend" = suspend ]; then
      echo "load-module module-suspend-on-idle timeout=1"
    fi
    echo "set-default-sink null"
  } >"$work/default.pa"
  local server=(pulseaudio -n -F "$work/default.pa" --daemonize=no --exit-idle-time=-1
    --disallow-exit --log-target=stderr)
  if [ -n "$log" ]; then
    XDG_RUNTIME_DIR="$work/run" HOME="$work" "${server[@]}" --log-level=1 2>"$log" &
  else
    XDG_RUNTIME_DIR="$work/run" HOME="$work" "${server[@]}" --log-level=0 &
  fi
  pa=$!
  export PULSE_SERVER="unix:$work/run/native"
  for _ in $(seq 300); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl info >/dev/null
}
