#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/.."
echo "make lint: not available yet" >&2
exit 1
