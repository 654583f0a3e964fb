#!/usr/bin/env bash
# Runs every interface-layer benchmark (ui/bench/*.bench.mjs); each prints its
# figures. One that fails does not stop the rest; the run then exits non-zero.
set -uo pipefail
cd "$(dirname "$0")/../.."
shopt -s nullglob
failed=()
for b in ui/bench/*.bench.mjs; do
  echo "--- $b"
  node "$b" || failed+=("$b")
done
if ((${#failed[@]})); then
  echo "ui bench: failed: ${failed[*]}" >&2
  exit 1
fi
