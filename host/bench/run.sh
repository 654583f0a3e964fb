#!/usr/bin/env bash
# Desktop program figures: cold start (exec → first page load finished) and
# idle memory (PSS of the program and its WebKit processes), median of runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node host/bench/startup.mjs "${VELLIQ_BENCH_RUNS:-7}"
