#!/usr/bin/env bash
# Sourced by run.sh and web.sh: start_local_backend starts build/bin/velliq-server
# on 127.0.0.1:54321 when it is built and nothing answers there yet, and stops
# it again when the calling script exits.
BACKEND_HOST=127.0.0.1
BACKEND_PORT=54321

backend_answers() { (exec 3<>"/dev/tcp/$BACKEND_HOST/$BACKEND_PORT") 2>/dev/null; }

start_local_backend() {
  local server=build/bin/velliq-server
  if [[ ! -x $server ]]; then
    echo "local backend: $server is not built yet; the program runs offline"
    return 0
  fi
  if backend_answers; then
    echo "local backend: something already answers on $BACKEND_HOST:$BACKEND_PORT; using it"
    return 0
  fi
  local data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/velliq-server"
  mkdir -p "$data_dir"
  "$server" --listen "$BACKEND_HOST:$BACKEND_PORT" --data-dir "$data_dir" --dev-outbox &
  BACKEND_PID=$!
  trap 'stop_local_backend' EXIT
  trap 'exit 130' INT TERM
  for _ in $(seq 100); do
    backend_answers && { echo "local backend: http://$BACKEND_HOST:$BACKEND_PORT (data in $data_dir)"; return 0; }
    kill -0 "$BACKEND_PID" 2>/dev/null || { echo "local backend: $server exited at start-up" >&2; return 1; }
    sleep 0.1
  done
  echo "local backend: no answer on $BACKEND_HOST:$BACKEND_PORT after 10 s" >&2
  return 1
}

stop_local_backend() {
  if [[ -n ${BACKEND_PID:-} ]]; then
    kill "$BACKEND_PID" 2>/dev/null || true
    wait "$BACKEND_PID" 2>/dev/null || true
    BACKEND_PID=
  fi
}
