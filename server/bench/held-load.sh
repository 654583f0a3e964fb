#!/usr/bin/env bash
# Server held-load figure: realtime subscribers and writers together on loopback.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node server/bench/held_load.mjs
