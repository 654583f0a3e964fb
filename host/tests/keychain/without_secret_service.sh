#!/usr/bin/env bash
# Runs the keychain tests on a private session bus on which nothing provides
# the Secret Service (no service files at all), so every command must fail.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime" "$scratch/no-services"
cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$scratch</listen>
  <servicedir>$scratch/no-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
export HOME=$scratch XDG_RUNTIME_DIR=$scratch/runtime NO_AT_BRIDGE=1 VELLIQ_TEST_KEYCHAIN=missing
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session --config-file="$scratch/bus.conf" -- "$1"
