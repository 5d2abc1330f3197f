// The reports screen of a retail shop: the sales list and its CSV file, a
// revoke confirmed by the organization's administrator, then the restore.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { invoke, runCleanup, screenshotPath, startShop, waitForToast } from './harness.mjs';

const pad = (n) => String(n).padStart(2, '0');
const localToday = () => {
  const d = new Date();
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

async function sale(server, partyName, price) {
  const answer = await invoke(server, 'save_invoice', {
    input: {
      doc_type: 'sale', party_name: partyName, invoice_date: localToday(), is_inter_state: false, paid_amount: 0,
      lines: [{ item_id: null, item_name: 'Pen', hsn_sac: null, quantity: 2, unit: null, price, discount_pct: 0, gst_rate: 18, cost_price: 0 }],
    },
  });
  assert.ok(answer.ok, answer.err);
  return answer.ok;
}

test('sales report, its CSV file, revoke and restore', async () => {
  const cleanup = [];
  try {
    const { server, page } = await startShop(cleanup, { email: 'owner@report-shop.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Report Shop' });
    await page.waitForURL('**/app/dashboard');

    const first = await sale(server, 'A,B', 50);
    const second = await sale(server, 'Say "hi"', 20);

    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Reports' }).click();
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    const table = page.locator('.report-body table');
    await table.getByRole('cell', { name: first.invoice_number, exact: true }).waitFor();
    await table.getByRole('cell', { name: 'A,B', exact: true }).waitFor();

    // the detail panel of a row
    await table.getByRole('row', { name: new RegExp(first.invoice_number) }).getByRole('button', { name: 'Show details' }).click();
    await page.locator('.report-detail').getByText('Not paid yet').waitFor();
    await page.screenshot({ path: screenshotPath('screens-reports-sales.png'), fullPage: true });

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Export CSV' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), `sales-report-${localToday()}.csv`);
    const text = readFileSync(await download.path(), 'utf8');
    assert.ok(text.startsWith('\uFEFFDate,Invoice,Party,Taxable,Tax,Total,Status\r\n'), JSON.stringify(text.slice(0, 60)));
    assert.ok(text.includes(`,${first.invoice_number},"A,B",`), text);
    assert.ok(text.includes(`,${second.invoice_number},"Say ""hi""",`), text);
    assert.equal(text.split('\r\n').length, 3);
    assert.ok(!text.endsWith('\r\n'));

    // a wrong password keeps the dialog open with its values
    const row = table.getByRole('row', { name: new RegExp(first.invoice_number) });
    await row.getByRole('button', { name: 'Revoke' }).click();
    const dialog = page.getByRole('dialog', { name: 'Revoke sale' });
    await dialog.getByText(/Stock and party balances will be reversed/).waitFor();
    await dialog.getByLabel('Admin username (email)').fill('owner@report-shop.in');
    await dialog.getByLabel('Admin password').fill('wrong-password');
    await dialog.getByRole('button', { name: 'Revoke invoice' }).click();
    await page.locator('.toast-error').waitFor();
    assert.equal(await dialog.getByLabel('Admin username (email)').inputValue(), 'owner@report-shop.in');
    await dialog.getByLabel('Admin password').fill('counter-2024');
    await dialog.getByRole('button', { name: 'Revoke invoice' }).click();
    await waitForToast(page, 'success', 'Invoice moved to Restore invoices. You have 24 hours to restore it.');
    await dialog.waitFor({ state: 'detached' });
    await table.getByRole('cell', { name: second.invoice_number, exact: true }).waitFor();
    assert.equal(await table.getByRole('cell', { name: first.invoice_number, exact: true }).count(), 0);

    await page.getByRole('tab', { name: 'Restore invoices' }).click();
    const revokedRow = table.getByRole('row', { name: new RegExp(first.invoice_number) });
    await revokedRow.getByText(/^23h \d+m left$/).waitFor();
    await page.screenshot({ path: screenshotPath('screens-reports-restore.png'), fullPage: true });
    await revokedRow.getByRole('button', { name: 'Restore' }).click();
    await waitForToast(page, 'success', 'Invoice restored');
    await page.getByText('No revoked invoices in the last 24 hours').waitFor();

    // the other tabs of a retail shop
    await page.getByRole('tab', { name: 'Tax' }).click();
    await page.locator('.report-tiles').getByText('Invoice total').waitFor();
    await page.getByRole('tab', { name: 'Party statement' }).click();
    await page.getByLabel('Party').waitFor();
    assert.equal(await page.locator('.report-body .inline-loader').count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Export CSV' }).isDisabled(), true);
    await page.getByRole('tab', { name: 'Sales' }).click();
    await table.getByRole('cell', { name: first.invoice_number, exact: true }).waitFor();
    await page.getByRole('button', { name: 'Custom range' }).click();
    await page.getByLabel('To').fill('2020-01-01');
    assert.equal(await page.getByLabel('From').inputValue(), '2020-01-01');
    await page.getByText('No sales in range').waitFor();
    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});
