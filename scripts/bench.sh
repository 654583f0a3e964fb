#!/usr/bin/env bash
# Runs every part's benchmarks; each prints its own figures.
set -euo pipefail
cd "$(dirname "$0")/.."
ran=0
for b in host/bench/run.sh server/bench/run.sh server/bench/held-load.sh ui/bench/run.sh; do
  if [[ -x $b ]]; then
    echo "=== bench: ${b%%/*}"
    "$b"
    ran=1
  fi
done
((ran)) || echo "no benchmarks yet"
