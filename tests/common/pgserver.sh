#!/usr/bin/env bash
# A private PostgreSQL server for the tests: pgserver.sh start|stop DIR
# start: a new cluster in DIR/data, listening only on the Unix socket in DIR/sock (no TCP),
#        the superuser "tolvane_admin" trusted on that socket, every other role by password.
#        Run as "nobody" when called as root (the server refuses to run as root).
# stop:  a fast shutdown of the server started in DIR; nothing when none runs there.
# up:    starts the server of DIR again after a stop, with its databases as they were.
# remove: stop, then the directory goes.
# Exit 3 from start: no server binaries on this machine.
set -euo pipefail
action=${1:?start or stop}
dir=$(realpath -ms "${2:?directory}") # absolute: the server runs in its data directory
set -- "$1" "$dir"

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/pg_ctl" ]; then
  echo "pgserver: no PostgreSQL server binaries under /usr/lib/postgresql" >&2
  exit 3
fi

as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else
    "$@"
  fi
}

# A directory the server's user cannot reach (a build tree under root's home, mode 0700):
# the server works in a private directory under /tmp instead, and DIR becomes a link to it.
reachable() {
  [ "$(id -u)" -ne 0 ] || setpriv --reuid=nobody --regid=nogroup --clear-groups -- test -x "$1"
}

if [ -L "$dir" ]; then
  dir=$(readlink -f "$dir")
fi

case "$action" in
start)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  link=${2}
  if [ -L "$link" ]; then
    rm -rf "$dir"
    rm -f "$link"
    dir=$link
  fi
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  if ! reachable "$(dirname "$dir")"; then
    real=$(mktemp -d /tmp/tolvane-pgtest.XXXXXX)
    chmod 755 "$real"
    ln -s "$real" "$dir"
    dir=$real
  fi
  mkdir -p "$dir/data" "$dir/sock"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$dir"
  fi
  chmod 700 "$dir/data"
  as_server "$bindir/initdb" -D "$dir/data" -U tolvane_admin -A trust -E UTF8 --locale=C \
    --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  cat >"$dir/data/pg_hba.conf" <<'EOF'
local all tolvane_admin trust
local all all scram-sha-256
EOF
  exec "$0" up "$dir"
  ;;
up)
  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir/sock' -c fsync=off \
-c full_page_writes=off -c synchronous_commit=off -c max_connections=200" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
  fi
  ;;
remove)
  "$0" stop "$2"
  rm -rf "$dir"
  if [ -L "$2" ]; then
    rm -f "$2"
  fi
  ;;
*)
  echo "pgserver: start, stop, up or remove" >&2
  exit 2
  ;;
esac
