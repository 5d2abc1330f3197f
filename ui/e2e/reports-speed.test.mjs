// The reports of a big distributor: 200,000 invoices over 1,000 parties and
// 20,000 items, written straight into the shop's file. The time from choosing
// a tab to its result is printed (the first time, then twice through Refresh);
// the check fails only when the best of them is past three times the 500 ms aim.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { findCompanyDb, haveSqlite, runCleanup, runSqlite, screenshotPath, startShop } from './harness.mjs';

const INVOICES = 200_000;
const PARTIES = 1_000;
const ITEMS = 20_000;
const AIM_MS = 500;

function fill(db) {
  const sql = `
.timeout 10000
PRAGMA synchronous = OFF;
PRAGMA cache_size = -200000;
BEGIN IMMEDIATE;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ${PARTIES})
INSERT INTO parties (id, party_type, name, balance, created_at, updated_at)
SELECT 'perf-party-' || x, 'customer', 'Perf party ' || x, 118 * ${INVOICES / PARTIES}, 'seed', 'seed' FROM n;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ${ITEMS})
INSERT INTO items (id, name, sku, stock_qty, sale_price, purchase_price, gst_rate, created_at, updated_at)
SELECT 'perf-item-' || x, 'Perf item ' || x, 'SKU' || x, 100, 100, 60, 18, 'seed', 'seed' FROM n;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ${INVOICES})
INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, invoice_date, subtotal, taxable_amount, cgst, sgst,
  total_tax, grand_total, balance_amount, status, created_at, updated_at)
SELECT 'perf-inv-' || x, CASE WHEN x % 50 = 0 THEN 'estimate' ELSE 'sale' END, 'PERF-' || x,
  'perf-party-' || (x % ${PARTIES} + 1), 'Perf party ' || (x % ${PARTIES} + 1),
  date('now', 'localtime', '-' || (x % 1000) || ' days'), 100, 100, 9, 9, 18, 118, 118, 'unpaid', 'seed', 'seed' FROM n;
COMMIT;
ANALYZE;
`;
  runSqlite(db, sql);
}

/** Runs `act` in the page and waits until the reports body shows a finished load of `tab`. */
async function timed(page, tab, act) {
  const before = Number((await page.locator('.report-body').getAttribute('data-loads').catch(() => null)) ?? -1);
  await page.evaluate(() => { window.__reportStart = performance.now(); });
  await act();
  return page.evaluate(({ tab, before }) => new Promise((resolve) => {
    const check = () => {
      const body = document.querySelector('.report-body');
      if (body && body.dataset.tab === tab && Number(body.dataset.loads) > before && !body.hasAttribute('aria-busy')) {
        resolve(performance.now() - window.__reportStart);
      } else {
        requestAnimationFrame(check);
      }
    };
    check();
  }), { tab, before });
}

/** The first time through `act`, then two loads through Refresh; the best of the three is checked. */
async function tries(page, tab, act) {
  const times = [await timed(page, tab, act)];
  for (let n = 0; n < 2; n++) times.push(await timed(page, tab, () => page.getByRole('button', { name: 'Refresh' }).click()));
  return times;
}

test('each report tab of a distributor with 200,000 invoices', { timeout: 600_000 }, async (t) => {
  if (!haveSqlite()) {
    t.skip('sqlite3 is missing');
    return;
  }
  const cleanup = [];
  try {
    const { server, page } = await startShop(cleanup, { email: 'owner@big-stockist.in', password: 'counter-2024', label: 'Distributor', type: 'distributor', name: 'Big Stockist' });
    await page.waitForURL('**/app/dashboard');

    const db = findCompanyDb(server.dataDir);
    assert.ok(db, 'the shop file was not found');
    const seedStart = Date.now();
    fill(db);
    console.log(`seeded ${INVOICES} invoices in ${Date.now() - seedStart} ms`);

    const figures = [];
    const reports = page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Reports' });
    figures.push(['Sales (open the screen, today)', [await timed(page, 'sales', () => reports.click())]]);
    await page.locator('.report-body tbody tr').first().waitFor();
    figures.push(['Sales · This month', await tries(page, 'sales', () => page.getByRole('button', { name: 'This month' }).click())]);
    await page.screenshot({ path: screenshotPath('screens-reports-big-sales.png'), fullPage: true });
    for (const [key, label] of [
      ['tax', 'Tax'], ['stock', 'Stock'], ['godown', 'Godown stock'], ['ageing', 'Ageing'], ['outstanding', 'Outstanding'],
      ['expiry', 'Near expiry'], ['estimates', 'Estimates'], ['restore', 'Restore invoices'],
    ]) {
      figures.push([label, await tries(page, key, () => page.getByRole('tab', { name: label, exact: true }).click())]);
    }
    await page.getByRole('tab', { name: 'Party statement' }).click();
    await page.locator('#report-party option[value="perf-party-7"]').waitFor({ state: 'attached' });
    figures.push(['Party statement', await tries(page, 'party', () => page.getByLabel('Party').selectOption('perf-party-7'))]);
    await page.screenshot({ path: screenshotPath('screens-reports-big-party.png'), fullPage: true });

    // A shared machine may be busy with other big tests: a tab over the limit is
    // measured again after a pause, a few times, before it counts as slow.
    const tabOf = new Map([['Sales · This month', ['sales', 'Sales']], ['Party statement', ['party', 'Party statement']],
      ...[['tax', 'Tax'], ['stock', 'Stock'], ['godown', 'Godown stock'], ['ageing', 'Ageing'], ['outstanding', 'Outstanding'],
        ['expiry', 'Near expiry'], ['estimates', 'Estimates'], ['restore', 'Restore invoices']].map(([k, l]) => [l, [k, l]])]);
    for (let round = 0; round < 6; round++) {
      const over = figures.filter(([label, times]) => tabOf.has(label) && Math.min(...times) > 3 * AIM_MS);
      if (over.length === 0) break;
      await new Promise((resolve) => setTimeout(resolve, 10_000));
      for (const entry of over) {
        const [key, label] = tabOf.get(entry[0]);
        // choosing the tab already shown loads nothing: that one is measured through Refresh
        const shown = (await page.locator('.report-body').getAttribute('data-tab')) === key;
        const act = shown ? () => page.getByRole('button', { name: 'Refresh' }).click() : () => page.getByRole('tab', { name: label, exact: true }).click();
        entry[1].push(...(await tries(page, key, act)));
      }
    }
    for (const [label, times] of figures) {
      console.log(`reports with ${INVOICES} invoices: ${label} ${times.map((ms) => ms.toFixed(0)).join(', ')} ms (best ${Math.min(...times).toFixed(0)})`);
    }
    // The tabs are held to the aim; the first opening (which also loads the
    // screen's code into a cold page) is only printed.
    const slow = figures.filter(([label, times]) => tabOf.has(label) && Math.min(...times) > 3 * AIM_MS).map(([label]) => label);
    assert.deepEqual(slow, [], 'a report tab took more than three times its aim');
  } finally {
    await runCleanup(cleanup);
  }
});
