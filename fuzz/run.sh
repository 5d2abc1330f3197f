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
# Route, caller and key, nesting (0: none), peer header, then the body
# (fuzz_lan_request.cpp).
printf '\x01\x01\x00\x01{"organization_id":"fuzz-shop-open","since":"1970-01-01T00:00:00.000Z"}' > "$lan_work/seed1"
printf '\x02\x01\x00\x01{"organization_id":"fuzz-shop-open","changes":{"parties":[{"id":"p1","name":"A"}]}}' \
  > "$lan_work/seed2"
printf '\x02\x02\x00\x00{"organization_id":"fuzz-shop-other","changes":{"parties":[{"id":"p2","name":"B"}]}}' \
  > "$lan_work/seed3"
printf '\x02\x01\x80\x02{"parties":[{"id":"p3","name":"C"}]}' > "$lan_work/seed4"
# A deletion, a bill in a numbered series with a line of a variant, a
# payment of it; a pull that names the PC.
printf '\x02\x01\x00\x01{"organization_id":"fuzz-shop-open","changes":{"parties":[{"id":"p1","deleted":true,"updated_at":"2026-12-01T10:00:00.000Z"}]}}' \
  > "$lan_work/seed6"
printf '\x02\x01\x00\x01{"organization_id":"fuzz-shop-open","changes":{"items":[{"id":"i1","name":"Shirt","updated_at":"2026-12-01T10:00:00.000Z"}],"item_variants":[{"id":"v1","item_id":"i1","name":"M","updated_at":"2026-12-01T10:00:00.000Z"}],"invoices":[{"id":"b1","doc_type":"sale","invoice_number":"INV-0001/K7QB","party_id":"p1","invoice_date":"2026-12-01","grand_total":500,"updated_at":"2026-12-01T10:00:01.000Z","lines":[{"id":"b1-l","item_id":"i1","variant_id":"v1","item_name":"Shirt","quantity":2,"price":250}]}],"payments":[{"id":"pay1","party_id":"p1","amount":500,"payment_date":"2026-12-01","updated_at":"2026-12-01T10:00:02.000Z","allocations":[{"id":"pay1-a","invoice_id":"b1","amount":500}]}]}}' \
  > "$lan_work/seed7"
printf '\x01\x01\x00\x02{"organization_id":"fuzz-shop-open","since":"j1.abc.5","limit":2}' > "$lan_work/seed8"
# A claim of a PC's name with a seal, then one with another seal.
printf '\x06\x01\x00\x01{"organization_id":"fuzz-shop-open","seal":"","next_seal":"00112233445566778899aabbccddeeff"}' \
  > "$lan_work/seed9"
printf '\x06\x01\x00\x01{"organization_id":"fuzz-shop-open","seal":"ffeeddccbbaa99887766554433221100","next_seal":"0123456789abcdef0123"}' \
  > "$lan_work/seed10"
{
  printf '\x02\x01\x00\x00{"organization_id":"fuzz-shop-open","changes":'
  printf '[%.0s' $(seq 1 30000)
  printf ']%.0s' $(seq 1 30000)
  printf '}'
} > "$lan_work/seed5"
portal_work=fuzz/corpus-portal-work
rm -rf "$portal_work"
mkdir -p "$portal_work"
# Push or pull, bearer, shop, wrapping, then the rest (fuzz_portal_sync.cpp).
printf '\x01{"organization_id":"shop-1","peer":"pc1","changes":{"parties":[{"id":"p1","name":"A","updated_at":"2026-12-01T10:00:00.000Z"}],"settings":[{"key":"note","value":"x"}]}}' \
  > "$portal_work/seed1"
printf '\x00{"organization_id":"shop-1","since":"0","limit":1,"peer":"pc2"}' > "$portal_work/seed2"
printf '\x11{"parties":[{"id":"p1","deleted":true,"updated_at":"2026-12-02T10:00:00.000Z"}],"invoices":[{"id":"b1","party_id":"p1","invoice_number":"INV-0001/K7QB","updated_at":"2026-12-02T10:00:00.000Z","lines":[{"id":"b1-l","variant_id":"v1","item_name":"Shirt"}]}],"payments":[{"id":"pay1","party_id":"p1","allocations":[{"id":"pay1-a","invoice_id":"b1"}]}]}' \
  > "$portal_work/seed3"
printf '\x20"pc3"' > "$portal_work/seed4"
printf '\x309223372036854775807' > "$portal_work/seed5"
printf '\x09{"organization_id":"shop-2","changes":{}}' > "$portal_work/seed6"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
"$build/fuzz/fuzz_cli_line" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=4096 -print_final_stats=1 "$work" > "$logs/cli" 2>&1 &
cli=$!
"$build/fuzz/fuzz_lan_request" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=65536 -print_final_stats=1 "$lan_work" > "$logs/lan" 2>&1 &
lan=$!
"$build/fuzz/fuzz_portal_sync" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=65536 -print_final_stats=1 "$portal_work" > "$logs/portal" 2>&1 &
portal=$!
status=0
wait "$cli" || status=$?
tail -n 12 "$logs/cli"
wait "$lan" || status=$?
tail -n 12 "$logs/lan"
wait "$portal" || status=$?
tail -n 12 "$logs/portal"
exit "$status"
