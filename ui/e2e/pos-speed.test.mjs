// The POS of a big shop: 100,000 items and 100,000 invoices, written straight
// into the shop's file. A scan (code typed + Enter until its line shows) is
// timed and printed; the check fails only past three times the 100 ms aim.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { findCompanyDb, haveSqlite, invoke, median, runCleanup, runSqlite, startShop } from './harness.mjs';

const ITEMS = 100_000;
const INVOICES = 100_000;
const AIM_MS = 100;

function fill(db) {
  const sql = `
.timeout 10000
BEGIN IMMEDIATE;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ${ITEMS})
INSERT INTO items (id, name, barcode, stock_qty, sale_price, gst_rate, created_at, updated_at)
SELECT 'perf-item-' || x, 'Perf item ' || x, '77' || printf('%011d', x), 1000, 100, 18, 'seed', 'seed' FROM n;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ${INVOICES})
INSERT INTO invoices (id, doc_type, invoice_number, party_name, invoice_date, subtotal, taxable_amount, cgst, sgst,
  total_tax, grand_total, balance_amount, status, created_at, updated_at)
SELECT 'perf-inv-' || x, 'sale', 'PERF-' || x, 'Walk-in Traders', date('2021-01-01', '+' || (x % 1000) || ' days'),
  100, 100, 9, 9, 18, 118, 118, 'unpaid', 'seed', 'seed' FROM n;
COMMIT;
`;
  runSqlite(db, sql);
}

test('a scan at the POS of a shop with 100,000 items and invoices', async (t) => {
  if (!haveSqlite()) {
    t.skip('sqlite3 is missing');
    return;
  }
  const cleanup = [];
  try {
    const { server, page } = await startShop(cleanup, { email: 'owner@bigshop.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Big Shop' });
    await page.waitForURL('**/app/dashboard');

    const db = findCompanyDb(server.dataDir);
    assert.ok(db, 'the shop file was not found');
    fill(db);
    assert.equal((await invoke(server, 'find_item_by_barcode', { barcode: '7700000054321' })).ok.name, 'Perf item 54321');

    await page.goto(new URL('/app/pos', server.origin).href);
    await page.getByRole('heading', { name: 'POS' }).waitFor();
    await page.getByRole('button', { name: /^Perf item/ }).first().waitFor();
    const field = page.getByLabel('Barcode');
    const times = [];
    for (let n = 1; n <= 7; n++) {
      const code = `77${String(n * 9973).padStart(11, '0')}`;
      await field.fill(code);
      const ms = await page.evaluate(async (want) => {
        const start = performance.now();
        const input = document.querySelector('input[aria-label="Barcode"]');
        input.form.requestSubmit();
        await new Promise((resolve) => {
          const check = () => (document.querySelector('h2.pos-cart-title')?.textContent === want ? resolve() : requestAnimationFrame(check));
          check();
        });
        return performance.now() - start;
      }, `Cart (${n})`);
      times.push(ms);
    }
    const typical = median(times);
    console.log(`POS scan with ${ITEMS} items and ${INVOICES} invoices: median ${typical.toFixed(1)} ms (${times.map((x) => x.toFixed(0)).join(', ')})`);
    assert.ok(typical < 3 * AIM_MS, `a scan took ${typical.toFixed(1)} ms`);
  } finally {
    await runCleanup(cleanup);
  }
});
