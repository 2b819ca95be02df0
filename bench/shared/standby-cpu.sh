#!/usr/bin/env bash
# What standing by costs the whole program: three copies of the built program on one private
# PostgreSQL server (Unix socket only, in a temporary directory), side by side: one alone on a
# database of its own (the baseline), and a group of two on another, the holder and the standby.
# Their CPU (the run time of all their threads, from /proc/<pid>/task/*/schedstat) is measured
# over SECONDS after a 20 s settling time, and printed in % of one core, with the standby's and
# the holder's points above the lone PC:
#   standby_program_cpu_points, holder_program_cpu_points
# Usage: standby-cpu.sh TOLVANE [SECONDS]   (default 60)
# The copies run with TOLVANE_PLATFORM=fake, TOLVANE_DIALOGS=log, an offscreen display, SDL's
# dummy audio driver and private data and runtime directories; nothing of the machine is touched.
set -euo pipefail
bin=$(realpath "${1:?the tolvane binary}")
secs=${2:-60}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d /tmp/tolvane-standby-cpu.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "$here/tests/common/pgserver.sh" remove "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

if ! "$here/tests/common/pgserver.sh" start "$work/pg" >"$work/pg.log" 2>&1; then
  echo "standby-cpu: no PostgreSQL server: $(tail -2 "$work/pg.log")" >&2
  exit 1
fi
sock=$(readlink -f "$work/pg")/sock
for db in bells_alone bells_group; do
  psql -q -h "$sock" -U tolvane_admin -d postgres -c "create database $db" >/dev/null
done

start() { # name database group
  local d=$work/$1 run=$work/run-$1
  mkdir -p "$d" "$run"
  chmod 700 "$run"
  {
    echo "[Store]"
    echo "engine=postgresql"
    echo "host=$sock"
    echo "dbname=$2"
    echo "user=tolvane_admin"
    echo "site=$1"
    [ -n "$3" ] && echo "group=$3"
  } >"$d/setinfo.ini"
  env XDG_RUNTIME_DIR="$run" XDG_CONFIG_HOME="$d/config" XDG_DATA_HOME="$d/share" \
    TOLVANE_PLATFORM=fake TOLVANE_DIALOGS=log QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
    TZ=UTC "$bin" --data-dir "$d" --clock "2026-01-05 08:00:00" >"$work/$1.log" 2>&1 &
  pids+=($!)
}
start alone bells_alone ""
start holder bells_group "主楼"
sleep 5 # the holder takes the lease first
start standby bells_group "主楼"
sleep 20

runMs() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {printf "%d", s / 1000000}'; }
before=()
for p in "${pids[@]}"; do before+=("$(runMs "$p")"); done
sleep "$secs"
pct=()
for i in 0 1 2; do
  pct+=("$(awk -v a="$(runMs "${pids[$i]}")" -v b="${before[$i]}" -v s="$secs" \
    'BEGIN {printf "%.3f", (a - b) / 10 / s}')")
done
held=$(psql -tA -h "$sock" -U tolvane_admin -d bells_group -c "select site from standbylease")
if [ "$held" != holder ]; then
  echo "standby-cpu: the lease is held by '$held', not by the first PC" >&2
  exit 1
fi
echo "standby-cpu: alone ${pct[0]} %, holder ${pct[1]} %, standby ${pct[2]} % over $secs s" >&2
awk -v a="${pct[0]}" -v h="${pct[1]}" -v s="${pct[2]}" 'BEGIN {
  printf "standby_program_cpu_points: %.3f points\n", s - a
  printf "holder_program_cpu_points: %.3f points\n", h - a }'
