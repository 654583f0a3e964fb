#!/usr/bin/env bash
# make lint: clang-format for the C++ of host/ and server/, prettier and the
# type checker for the TypeScript. Reports every finding; fails if there is any.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=0

mapfile -t cpp < <(git ls-files -co --exclude-standard -- 'host/*.cpp' 'host/*.h' 'host/*.h.in' 'server/*.cpp' 'server/*.hpp' 'server/*.h' | grep -v '\.in$')
if ((${#cpp[@]})); then
  echo "lint: clang-format (${#cpp[@]} files)"
  clang-format --dry-run --Werror "${cpp[@]}" || failed=1
fi

echo "lint: prettier"
npm run --silent format:check || failed=1
echo "lint: tsc"
npx --no-install tsc -p ui/tsconfig.json --noEmit || failed=1

if ((failed)); then
  echo "lint: findings above" >&2
  exit 1
fi
echo "lint: clean"
