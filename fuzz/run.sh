#!/usr/bin/env bash
# Runs the fuzz targets of a build folder for a bounded time each, side by
# side (each target is one process): fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2
work=fuzz/corpus-work
rm -rf "$work"
mkdir -p "$work"
cp fuzz/corpus/* "$work"/
lan_work=fuzz/corpus-lan-work
rm -rf "$lan_work"
mkdir -p "$lan_work"
# Route, caller and key, nesting (0: none), then the body (fuzz_lan_request.cpp).
printf '\x01\x01\x00{"organization_id":"fuzz-shop-open","since":"1970-01-01T00:00:00.000Z"}' > "$lan_work/seed1"
printf '\x02\x01\x00{"organization_id":"fuzz-shop-open","changes":{"parties":[{"id":"p1","name":"A"}]}}' \
  > "$lan_work/seed2"
printf '\x02\x02\x00{"organization_id":"fuzz-shop-other","changes":{"parties":[{"id":"p2","name":"B"}]}}' \
  > "$lan_work/seed3"
printf '\x02\x01\x80{"parties":[{"id":"p3","name":"C"}]}' > "$lan_work/seed4"
{
  printf '\x02\x01\x00{"organization_id":"fuzz-shop-open","changes":'
  printf '[%.0s' $(seq 1 30000)
  printf ']%.0s' $(seq 1 30000)
  printf '}'
} > "$lan_work/seed5"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
"$build/fuzz/fuzz_cli_line" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=4096 -print_final_stats=1 "$work" > "$logs/cli" 2>&1 &
cli=$!
"$build/fuzz/fuzz_lan_request" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=65536 -print_final_stats=1 "$lan_work" > "$logs/lan" 2>&1 &
lan=$!
status=0
wait "$cli" || status=$?
tail -n 12 "$logs/cli"
wait "$lan" || status=$?
tail -n 12 "$logs/lan"
exit "$status"
