#!/usr/bin/env bash
# A PostgreSQL server of the tests' own, in a folder of the build:
#
#   scripts/pg-test-server.sh start DIR   initdb into DIR/data (once), start
#                                         the server on a Unix socket in DIR
#                                         and a free loopback port; writes
#                                         DIR/uri (the URI the tests use)
#   scripts/pg-test-server.sh stop DIR    stops it (whatever state it is in)
#   scripts/pg-test-server.sh restart DIR stops it at once and starts it again
#
# The server refuses to run as root: as root it runs as the user "postgres"
# that Debian's package creates (or "nobody"), owning DIR. When no server
# can be started, start writes the reason to DIR/skip and exits 0, so that
# the tests report themselves skipped with it.
set -uo pipefail
cmd="${1:-}"
dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|restart DIR" >&2; exit 64; }
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
bin=""
for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && bin="$d"; done

as_user=()
if [ "$(id -u)" = 0 ]; then
  if id postgres >/dev/null 2>&1; then user=postgres; else user=nobody; fi
  as_user=(runuser -u "$user" --)
fi

skip() {
  echo "$1" >"$dir/skip"
  rm -f "$dir/uri"
  echo "pg-test-server: skipped: $1" >&2
  exit 0
}

stop() {
  [ -n "$bin" ] && [ -f "$dir/data/postmaster.pid" ] || return 0
  "${as_user[@]}" "$bin/pg_ctl" -D "$dir/data" -m "${1:-fast}" -w -t 30 stop >/dev/null 2>&1 || true
}

start() {
  rm -f "$dir/skip"
  # A server left running by a run that was killed is stopped first: its
  # password and port are those of this start.
  stop fast
  [ -n "$bin" ] || skip "no PostgreSQL server installed (Debian package postgresql, scripts/deps/optional-postgresql.txt)"
  if [ "${#as_user[@]}" -gt 0 ]; then chown "$user" "$dir" || skip "cannot give $dir to $user"; fi
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    rm -rf "$dir/data"
    # Local (socket) connections are trusted; over TCP the password is
    # checked, and the tests find it in DIR/pgpass through PGPASSFILE.
    od -An -N12 -tx1 /dev/urandom | tr -d ' \n' >"$dir/password"
    chmod 600 "$dir/password"
    [ "${#as_user[@]}" -gt 0 ] && chown "$user" "$dir/password"
    "${as_user[@]}" "$bin/initdb" -D "$dir/data" -U mvprot --auth-local=trust --auth-host=scram-sha-256 \
      --pwfile="$dir/password" -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
      skip "initdb failed (see $dir/initdb.log)"
  fi
  local port
  if [ -f "$dir/port" ]; then
    port="$(cat "$dir/port")"
  else
    port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
      echo $((20000 + RANDOM % 20000)))"
    echo "$port" >"$dir/port"
  fi
  "${as_user[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=100" start >/dev/null 2>&1 ||
    skip "the server did not start (see $dir/server.log)"
  echo "127.0.0.1:$port:*:mvprot:$(cat "$dir/password")" >"$dir/pgpass"
  chmod 600 "$dir/pgpass"
  echo "postgresql://mvprot@127.0.0.1:$port/postgres" >"$dir/uri"
  echo "$dir" >"$dir/socket"
}

case "$cmd" in
  start) start ;;
  stop) stop fast ;;
  restart) stop immediate; start ;;
  *) echo "usage: $0 start|stop|restart DIR" >&2; exit 64 ;;
esac
