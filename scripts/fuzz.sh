#!/usr/bin/env bash
# make fuzz: builds the server's libFuzzer targets with clang in build/fuzz and
# runs each for FUZZ_SECONDS (default 300), starting from the small seed
# corpora in server/fuzz/corpus. Findings land in build/fuzz/findings/<target>.
# FUZZ_TARGETS picks a subset (space-separated names, e.g. "phoenix_frame").
# Then the import parsers' property tests run with VELLIQ_FUZZ_RUNS cases each
# (default 5000; VELLIQ_FUZZ_SEED picks another seed).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-300}
targets=${FUZZ_TARGETS:-"http_request rest_query phoenix_frame token_body"}
out=build/fuzz

cmake -S server/fuzz -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" -j"${FUZZ_BUILD_JOBS:-1}"

status=0
for t in $targets; do
  corpus="$out/corpus/$t"
  findings="$out/findings/$t"
  mkdir -p "$corpus" "$findings"
  echo "=== fuzz $t for ${seconds}s"
  # The working corpus grows in build/; the committed seeds stay small.
  if ! "$out/${t}_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "server/fuzz/corpus/$t" \
      2>"$out/$t.log"; then
    echo "fuzz $t: FAILED (see $out/$t.log and $findings)" >&2
    status=1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|stat::new_units_added)|^#[0-9]+ *DONE' "$out/$t.log" || true
  echo "corpus: $(find "$corpus" -type f | wc -l) inputs"
done
echo "=== sync engine: long multi-device fuzz against the backend"
if ! VELLIQ_SYNC_FUZZ_SEEDS="${SYNC_FUZZ_SEEDS:-20}" VELLIQ_SYNC_FUZZ_STEPS="${SYNC_FUZZ_STEPS:-150}" \
    npx vitest run --config ui/vitest.config.ts ui/tests/unit/sync/syncFuzz.test.ts; then
  echo "sync fuzz: FAILED (the failing seed is printed above)" >&2
  status=1
fi

# Property tests of the import parsers and the archive preparation, long.
runs=${VELLIQ_FUZZ_RUNS:-5000}
echo "=== property tests: import parsers, ${runs} runs each"
if ! VELLIQ_FUZZ_RUNS=$runs npx vitest run --config ui/vitest.config.ts ui/src/transfer/parsers.fuzz.test.ts; then
  echo "property tests: FAILED" >&2
  status=1
fi
exit $status
