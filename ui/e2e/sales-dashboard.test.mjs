// The sales dashboard of a fresh retail shop: the sample-data offer, then a
// sale at the POS counted among the invoices on file; a distributor's route
// opened in a retail shop lands here.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { runCleanup, screenshotPath, startShop, waitForToast } from './harness.mjs';

test('seeding a fresh shop and selling at the POS show on the dashboard', async () => {
  const cleanup = [];
  try {
    const { server, page } = await startShop(cleanup, { email: 'owner@dash-store.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Dash Store' });
    await page.waitForURL('**/app/dashboard');

    await page.getByText('0 invoices on file').waitFor();
    await page.getByRole('heading', { name: 'Start with sample data' }).waitFor();
    await page.getByText('Load a demo customer, two products, and one paid sale to explore Ledgora quickly.').waitFor();
    await page.getByText('No sales yet').waitFor();
    await page.getByRole('button', { name: 'Seed sample data' }).click();
    await page.getByText('1 invoice on file').waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Start with sample data' }).count(), 0);
    await page.screenshot({ path: screenshotPath('screens-dashboard-seeded.png'), fullPage: true });

    // One sale at the POS, tapped from the item list.
    await page.route('**/api/shell/dialog_save', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: null }) }));
    await page.getByRole('link', { name: 'Open POS' }).click();
    await page.getByRole('heading', { name: 'POS' }).waitFor();
    await page.getByRole('list', { name: 'Items' }).getByRole('button').and(page.locator(':enabled')).first().click();
    await page.getByRole('heading', { name: 'Cart (1)' }).waitFor();
    await page.getByRole('button', { name: 'Pay', exact: true }).click();
    await page.getByRole('dialog', { name: 'Payment' }).getByRole('button', { name: 'Finalize payment' }).click();
    await waitForToast(page, 'success', 'Sale completed');
    const number = (await page.locator('.toast-success .toast-line').first().textContent()).trim();

    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Dashboard' }).click();
    await page.getByText('2 invoices on file').waitFor();
    await page.getByRole('list', { name: 'Recent sales' }).getByText(number, { exact: true }).waitFor();
    await page.screenshot({ path: screenshotPath('screens-dashboard-sold.png'), fullPage: true });

    // Challans are a distributor's: a retail shop that opens the route is shown the dashboard.
    await page.goto(new URL('/app/challans', server.origin).href);
    await page.waitForURL('**/app/dashboard');
    await page.getByText('2 invoices on file').waitFor();
    assert.equal(await page.getByRole('heading', { name: 'New challan' }).count(), 0);
    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});
