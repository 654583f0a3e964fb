#!/usr/bin/env bash
# make web: serves the browser build (build/ui) on 127.0.0.1 with path routing,
# next to the local backend; Ctrl+C stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/backend.sh
start_local_backend
echo "Velliq in the browser: http://127.0.0.1:8081/"
status=0
npx --no-install vite preview --config ui/vite.config.ts --host 127.0.0.1 --port 8081 --strictPort || status=$?
exit "$status"
