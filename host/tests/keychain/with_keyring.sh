#!/usr/bin/env bash
# Runs the keychain tests on a private session bus with an unlocked gnome-keyring.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export HOME=$scratch XDG_RUNTIME_DIR=$scratch/runtime XDG_DATA_HOME=$scratch/data NO_AT_BRIDGE=1 VELLIQ_TEST_KEYCHAIN=available
unset DISPLAY WAYLAND_DISPLAY # an unlock prompt would wait forever
exec dbus-run-session -- bash -c '
  printf %s velliq-test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
  done
  "$1"; status=$?
  exit $status' keychain-tests "$1"
