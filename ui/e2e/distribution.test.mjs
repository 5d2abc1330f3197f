// A distributor in a real browser: a van godown added, stock moved between
// two warehouses, a van loaded and closed, and a scheme whose delete fails
// reported as failed. A full-page screenshot of every screen is kept.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, openBrowser, openNewShop, runCleanup, screenshotPath, startLedgora, startPortal } from './harness.mjs';

const shot = (page, name) => page.screenshot({ path: screenshotPath(name), fullPage: true });
const ok = async (server, name, args) => {
  const answer = await invoke(server, name, args);
  assert.ok(!('err' in answer), `${name}: ${JSON.stringify(answer)}`);
  return answer.ok;
};

test('a distributor transfers stock, loads a van and is told when a delete fails', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);
    await openNewShop(page, server, { email: 'owner@agency.in', password: 'counter-2024', label: 'Distributor', type: 'distributor', name: 'Ganesh Agencies' });
    await page.getByRole('navigation', { name: 'Main' }).waitFor();

    const item = await ok(server, 'save_item', { item: { name: 'Biscuit carton', item_type: 'product', sale_price: 500, purchase_price: 400, gst_rate: 18 } });
    const nav = page.getByRole('navigation', { name: 'Main' });

    await nav.getByRole('link', { name: 'Godowns' }).click();
    await page.getByRole('heading', { name: 'Godowns' }).waitFor();
    const main = (await ok(server, 'list_godowns', {}))[0];
    assert.ok(main, 'a new shop has its first godown');
    await ok(server, 'save_invoice', { input: {
      doc_type: 'purchase', party_name: 'Parle depot', invoice_date: new Date().toISOString().slice(0, 10), is_inter_state: false,
      paid_amount: 0, godown_id: main.id,
      lines: [{ item_id: item.id, item_name: 'Biscuit carton', hsn_sac: null, quantity: 50, unit: 'PCS', price: 400, discount_pct: 0, gst_rate: 18, cost_price: 400 }],
    } });
    await ok(server, 'save_godown', { godown: { id: '', name: 'Second warehouse', address: null, is_default: false, godown_kind: 'warehouse' } });
    await page.getByRole('button', { name: 'Add godown' }).click();
    const dlg = page.getByRole('dialog', { name: 'New godown' });
    await dlg.getByLabel('Name').fill('Van 1');
    await dlg.getByLabel('Type').selectOption('van');
    assert.ok(await dlg.getByLabel('Default godown').isDisabled());
    await dlg.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Godown saved').waitFor();
    await page.getByRole('cell', { name: 'Van 1' }).waitFor();
    await shot(page, 'screens-godowns.png');

    await nav.getByRole('link', { name: 'Transfers' }).click();
    await page.getByRole('heading', { name: 'Stock transfers' }).waitFor();
    await page.getByRole('button', { name: 'New transfer' }).click();
    const tdlg = page.getByRole('dialog', { name: 'New stock transfer' });
    await tdlg.getByLabel('From godown').selectOption(main.id);
    await tdlg.getByLabel('To godown').selectOption({ label: 'Second warehouse' });
    await tdlg.getByLabel('Item').selectOption({ label: 'Biscuit carton' });
    await tdlg.getByLabel('Qty').fill('5');
    await tdlg.getByRole('button', { name: 'Transfer' }).click();
    await page.getByText('Stock transferred').waitFor();
    await page.getByRole('cell', { name: `${main.name} → Second warehouse` }).waitFor();
    await shot(page, 'screens-transfers.png');

    await nav.getByRole('link', { name: 'Van dispatch' }).click();
    await page.getByRole('heading', { name: 'Van dispatch' }).waitFor();
    await page.getByRole('button', { name: 'New dispatch' }).click();
    const vdlg = page.getByRole('dialog', { name: 'Load van' });
    await vdlg.getByLabel('Warehouse').selectOption(main.id);
    await vdlg.getByLabel('Salesman').fill('Ravi');
    await vdlg.getByLabel('Item').selectOption({ label: 'Biscuit carton' });
    await vdlg.getByLabel('Qty').fill('10');
    await vdlg.getByRole('button', { name: 'Load van' }).click();
    await page.getByText('Van loaded — record sales from the van godown, then close dispatch').waitFor();
    await page.getByRole('cell', { name: 'Ravi' }).waitFor();
    await page.getByRole('button', { name: 'Close', exact: true }).click();
    const cdlg = page.getByRole('dialog', { name: 'Close dispatch — return unsold stock' });
    await cdlg.getByLabel('Return (loaded 10)').fill('4');
    await cdlg.getByRole('button', { name: 'Close dispatch' }).click();
    await page.getByText('Dispatch closed — unsold stock returned to warehouse').waitFor();
    const [dispatch] = await ok(server, 'list_van_dispatches', {});
    assert.equal(dispatch.status, 'closed');
    assert.equal(dispatch.lines[0].qty_returned, 4);
    await shot(page, 'screens-dispatch.png');

    await nav.getByRole('link', { name: 'Schemes' }).click();
    await page.getByRole('heading', { name: 'Schemes' }).waitFor();
    await page.getByRole('button', { name: 'Add scheme' }).click();
    const sdlg = page.getByRole('dialog', { name: 'New scheme' });
    await sdlg.getByLabel('Name').fill('Buy 10 save 5%');
    await sdlg.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Scheme saved').waitFor();
    await page.getByRole('cell', { name: 'Buy 10 save 5%' }).click();
    await page.route('**/api/invoke/delete_scheme', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ err: 'database is locked' }) }));
    await page.getByRole('dialog', { name: 'Edit scheme' }).getByRole('button', { name: 'Delete' }).click();
    await page.getByText('database is locked').waitFor();
    await shot(page, 'screens-schemes.png');
    await page.getByRole('dialog', { name: 'Edit scheme' }).getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('cell', { name: 'Buy 10 save 5%' }).waitFor();

    await nav.getByRole('link', { name: 'Batches' }).click();
    await page.getByRole('heading', { name: 'Batches' }).waitFor();
    await page.getByText('No batches yet.').waitFor();
    await shot(page, 'screens-batches.png');
  } finally {
    await runCleanup(cleanup);
  }
});
