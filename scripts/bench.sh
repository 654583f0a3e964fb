#!/usr/bin/env bash
# Runs every part's benchmarks; each prints its own figures and records the
# budgeted ones in build/bench/results.jsonl. Ends with one table of every
# budget (ui/bench/benchTable.mjs). A part that fails does not stop the
# others; the run then exits non-zero after the table.
set -uo pipefail
cd "$(dirname "$0")/.."
export VELLIQ_BENCH_RESULTS="${VELLIQ_BENCH_RESULTS:-$PWD/build/bench/results.jsonl}"
mkdir -p "$(dirname "$VELLIQ_BENCH_RESULTS")"
: >"$VELLIQ_BENCH_RESULTS"
ran=0
failed=()
for b in host/bench/run.sh server/bench/run.sh server/bench/held-load.sh ui/bench/run.sh; do
  if [[ -x $b ]]; then
    echo "=== bench: ${b%%/*}"
    "$b" || failed+=("$b")
    ran=1
  fi
done
((ran)) || echo "no benchmarks yet"
node ui/bench/benchTable.mjs "$VELLIQ_BENCH_RESULTS"
if ((${#failed[@]})); then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
