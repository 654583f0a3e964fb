#!/usr/bin/env bash
# make run: starts the local backend (once it is built), opens the desktop
# window in the foreground, and stops the backend when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "make run: no display found; run 'make web' for the browser build, or 'xvfb-run -a make run' for a virtual display" >&2
  exit 1
fi

# The program keeps a single instance over the session bus; give it one when the desktop has none.
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} && ! -S /run/user/$(id -u)/bus ]]; then
  exec dbus-run-session -- "$0" "$@"
fi

source scripts/backend.sh
start_local_backend
status=0
build/bin/velliq "$@" || status=$?
exit "$status"
