#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/.."
echo "make run: not available yet" >&2
exit 1
