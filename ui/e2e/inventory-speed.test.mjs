// The inventory list of a big shop: 100,000 items written straight into the
// shop's file (its search index filled by the file's own triggers).
// The first page after opening the screen, and a search from its last key
// (the list waits 200 ms for more keys), are timed and printed against the
// 300 ms aim; the figures are printed, never checked (a busy machine would
// make such a check fail for nothing).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { findCompanyDb, haveSqlite, invoke, median, runCleanup, runSqlite, startShop } from './harness.mjs';

const ITEMS = 100_000;
const AIM_MS = 300;

function fill(db) {
  const sql = `
.timeout 10000
BEGIN IMMEDIATE;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ${ITEMS})
INSERT INTO items (id, name, sku, barcode, sale_price, gst_rate, created_at, updated_at)
SELECT 'stock-item-' || x, 'Stock item ' || x, 'SK-' || x, '88' || printf('%011d', x), 100 + x % 50, 18, 'seed', 'seed' FROM n;
COMMIT;
`;
  runSqlite(db, sql);
}

test('the inventory list of a shop with 100,000 items', async (t) => {
  if (!haveSqlite()) {
    t.skip('sqlite3 is missing');
    return;
  }
  const cleanup = [];
  try {
    const { server, page } = await startShop(cleanup, { email: 'owner@warehouse.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Warehouse' });
    await page.waitForURL('**/app/dashboard');

    const db = findCompanyDb(server.dataDir);
    assert.ok(db, 'the shop file was not found');
    const started = Date.now();
    fill(db);
    console.log(`seeded ${ITEMS} items in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    assert.equal((await invoke(server, 'find_item_by_barcode', { barcode: '8800000054321' })).ok.name, 'Stock item 54321');

    // The first page: from the click on "Inventory" until its first row shows.
    // Each run starts from the (empty) parties list, so that no other screen's
    // request is still on its way.
    const firstPage = [];
    for (let run = 0; run < 5; run++) {
      await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Parties', exact: true }).click();
      await page.getByText('No parties yet').waitFor();
      firstPage.push(await page.evaluate(async () => {
        const link = [...document.querySelectorAll('nav a')].find((a) => a.textContent === 'Inventory');
        const start = performance.now();
        link.click();
        await new Promise((resolve) => {
          const check = () => {
            const cell = document.querySelector('.table tbody tr td');
            return cell && cell.textContent.startsWith('Stock item') ? resolve() : requestAnimationFrame(check);
          };
          check();
        });
        return performance.now() - start;
      }));
    }
    assert.equal(await page.locator('.table tbody tr').count(), 50);
    await page.getByText('1–50 of 500').waitFor();

    // A search: from the last key until the list shows only the matches.
    const search = [];
    for (const n of [4242, 77777, 12345, 99001, 31337]) {
      search.push(await page.evaluate(async (want) => {
        const input = document.querySelector('input[aria-label="Search items"]');
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        setValue.call(input, '');
        input.dispatchEvent(new Event('input', { bubbles: true }));
        let text = '';
        let start = 0;
        for (const ch of want) {
          text += ch;
          setValue.call(input, text);
          input.dispatchEvent(new Event('input', { bubbles: true }));
          start = performance.now();
        }
        await new Promise((resolve) => {
          const check = () => {
            const cell = document.querySelector('.table tbody tr td');
            return cell && cell.textContent === want ? resolve() : requestAnimationFrame(check);
          };
          check();
        });
        return performance.now() - start;
      }, `Stock item ${n}`));
    }
    assert.ok(await page.locator('.table tbody tr').count() <= 11);

    const fp = median(firstPage);
    const sr = median(search);
    const all = (xs) => xs.map((x) => x.toFixed(0)).join(', ');
    console.log(`Inventory with ${ITEMS} items (aim ${AIM_MS} ms): first page median ${fp.toFixed(1)} ms (${all(firstPage)}); ` +
      `search from the last key median ${sr.toFixed(1)} ms (${all(search)}), 200 ms of it the wait for more keys`);
  } finally {
    await runCleanup(cleanup);
  }
});
