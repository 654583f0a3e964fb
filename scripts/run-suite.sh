#!/usr/bin/env bash
# run-suite.sh NAME DIR...: runs every *.test.mjs below the folders with
# Node's test runner, one file at a time (the suites start servers, browsers
# and windows, which two cores do not run well side by side).
set -euo pipefail
name=$1; shift
mapfile -t files < <(find "$@" -name '*.test.mjs' 2>/dev/null | sort)
if ((${#files[@]} == 0)); then
  echo "suite $name: no tests yet"
  exit 0
fi
echo "=== suite $name: ${#files[@]} file(s)"
exec node --test --test-concurrency=1 --test-reporter=spec "${files[@]}"
