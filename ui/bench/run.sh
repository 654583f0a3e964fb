#!/usr/bin/env bash
# Runs every interface-layer benchmark (ui/bench/*.bench.mjs); each prints its figures.
set -euo pipefail
cd "$(dirname "$0")/../.."
shopt -s nullglob
for b in ui/bench/*.bench.mjs; do
  echo "--- $b"
  node "$b"
done
