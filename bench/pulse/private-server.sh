# Sourced by the sound-server benchmarks. Never this machine's server: each is private, in a
# temporary directory, on a Unix socket of its own, with a null sink named "null" as its default.
#
# start_private_server KIND WORK [suspend] [LOG] starts KIND, "pulseaudio" (PulseAudio) or
# "pipewire" (PipeWire, WirePlumber and PipeWire's pulse server under a session bus of their own,
# dbus-run-session), in WORK, waits until it answers pactl and exports PULSE_SERVER. It sets
# $server_pids to the pids of the server's own processes (for their CPU time) and
# $server_group to its process group, which stop_private_server ends; should the calling
# script die without that, a watcher ends the group within a second. With "suspend" PulseAudio
# suspends the sink after a second without sound; WirePlumber always suspends it, after its
# own five seconds. LOG: a file for the server's log; without it, errors only, to stderr.
#
# The servers get a home, configuration, state and data directory in WORK, no display and no
# system bus, and WirePlumber no device monitors: nothing of the machine's is read or written
# and no sound card is opened.
server_group=
server_pids=
server_watch=

start_private_server() {
  local kind=$1 work=$2 suspend=${3:-} log=${4:-}
  mkdir -p "$work/run" "$work/home" "$work/config/pulse" "$work/state" "$work/data" "$work/cache"
  chmod 700 "$work/run"
  echo "autospawn = no" >"$work/config/pulse/client.conf"
  local env=(env -u PULSE_SERVER -u PULSE_RUNTIME_PATH -u PULSE_COOKIE -u PULSE_CLIENTCONFIG
    -u PIPEWIRE_REMOTE -u PIPEWIRE_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY
    -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data"
    XDG_CACHE_HOME="$work/cache" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus")
  local server
  case "$kind" in
    pulseaudio)
      server=(pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit
        --use-pid-file=no --log-target=stderr
        -L "module-null-sink sink_name=null"
        -L "module-native-protocol-unix auth-anonymous=1 socket=$work/run/pulse/native")
      [ "$suspend" = suspend ] && server+=(-L "module-suspend-on-idle timeout=1")
      if [ -n "$log" ]; then server+=(--log-level=1); else server+=(--log-level=0); fi
      ;;
    pipewire)
      mkdir -p "$work/config/wireplumber/main.lua.d" "$work/config/wireplumber/bluetooth.lua.d"
      printf '%s\n' "alsa_monitor.enabled = false" "v4l2_monitor.enabled = false" \
        "libcamera_monitor.enabled = false" \
        >"$work/config/wireplumber/main.lua.d/51-tolvane-bench.lua"
      echo "bluez_monitor.enabled = false" \
        >"$work/config/wireplumber/bluetooth.lua.d/51-tolvane-bench.lua"
      # The session manager and the pulse server connect to the daemon: they start once its
      # socket is there.
      server=(dbus-run-session -- sh -c 'pipewire &
        n=0
        until [ -S "$XDG_RUNTIME_DIR/pipewire-0" ]; do
          n=$((n + 1)); [ $n -gt 600 ] && { echo "pipewire made no socket" >&2; exit 1; }
          sleep 0.05
        done
        wireplumber &
        pipewire-pulse &
        wait')
      ;;
    *)
      echo "private-server.sh: unknown server $kind" >&2
      return 1
      ;;
  esac
  # A process group of its own (setsid), so that exactly the server's processes are ended.
  if [ -n "$log" ]; then
    "${env[@]}" setsid "${server[@]}" </dev/null >"$log" 2>&1 &
  else
    "${env[@]}" setsid "${server[@]}" </dev/null >/dev/null &
  fi
  server_group=$!
  local self=$$
  (
    while kill -0 "$self" 2>/dev/null; do sleep 1; done
    kill -9 -- "-$server_group" 2>/dev/null
  ) </dev/null >/dev/null 2>&1 &
  server_watch=$!
  export PULSE_SERVER="unix:$work/run/pulse/native"
  local answered=0
  for _ in $(seq 300); do
    pactl info >/dev/null 2>&1 && { answered=1; break; }
    sleep 0.1
  done
  if [ "$answered" = 0 ]; then
    echo "private-server.sh: the private $kind server did not answer" >&2
    return 1
  fi
  if [ "$kind" = pipewire ]; then
    pactl load-module module-null-sink sink_name=null >/dev/null
    # WirePlumber may take a moment to settle its own default first.
    for _ in $(seq 100); do
      pactl set-default-sink null
      pactl info | grep -qx "Default Sink: null" && break
      sleep 0.1
    done
    server_pids=$(pgrep -g "$server_group" -x 'pipewire|wireplumber|pipewire-pulse' | tr '\n' ' ')
  else
    server_pids=$server_group
  fi
  pactl info | grep -qx "Default Sink: null" ||
    { echo "private-server.sh: the null sink is not the default sink" >&2; return 1; }
}

# The members of the server's group that still run (an ended one may wait to be reaped).
server_members() {
  ps -eo pgid=,stat= | awk -v g="$server_group" '$1 == g && $2 !~ /^Z/' | wc -l
}

stop_private_server() {
  [ -n "$server_group" ] || return 0
  kill -- "-$server_group" 2>/dev/null || true
  for _ in $(seq 100); do
    [ "$(server_members)" = 0 ] && break
    sleep 0.1
  done
  kill -9 -- "-$server_group" 2>/dev/null || true
  wait "$server_group" 2>/dev/null || true
  [ -n "$server_watch" ] && kill "$server_watch" 2>/dev/null
  server_group=
  server_watch=
}

# The null sink's state: RUNNING, IDLE or SUSPENDED.
sink_state() {
  pactl list sinks short 2>/dev/null | awk -F'\t' '$2 == "null" { print $5 }'
}
