#!/usr/bin/env bash
# Server benchmarks: pull, conditional updates and realtime latency on loopback.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node server/bench/bench.mjs
