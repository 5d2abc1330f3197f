// A distributor in a real browser: a van godown added, stock moved between
// two warehouses, a van loaded and closed, and a scheme whose delete fails
// reported as failed; then goods ordered from a supplier and received into a
// godown against the order. A full-page screenshot of every screen is kept.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, runCleanup, screenshotPath, startShop } from './harness.mjs';

const shot = (page, name) => page.screenshot({ path: screenshotPath(name), fullPage: true });
const ok = async (server, name, args) => {
  const answer = await invoke(server, name, args);
  assert.ok(!('err' in answer), `${name}: ${JSON.stringify(answer)}`);
  return answer.ok;
};

test('a distributor transfers stock, loads a van and is told when a delete fails', async () => {
  const cleanup = [];
  try {
    const { server, page } = await startShop(cleanup, { email: 'owner@agency.in', password: 'counter-2024', label: 'Distributor', type: 'distributor', name: 'Ganesh Agencies' });
    await page.getByRole('navigation', { name: 'Main' }).waitFor();

    const item = await ok(server, 'save_item', { item: { name: 'Biscuit carton', item_type: 'product', sale_price: 500, purchase_price: 400, gst_rate: 18 } });
    const nav = page.getByRole('navigation', { name: 'Main' });
    // A distributor has the challan form.
    await nav.getByRole('link', { name: 'Challans' }).click();
    await page.getByRole('heading', { name: 'New challan' }).waitFor();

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

test('a distributor orders stock from a supplier and receives it into a godown against the order', async () => {
  const cleanup = [];
  try {
    const { server, page } = await startShop(cleanup, { email: 'owner@traders.in', password: 'counter-2024', label: 'Distributor', type: 'distributor', name: 'Laxmi Traders' });
    const nav = page.getByRole('navigation', { name: 'Main' });
    await nav.waitFor();

    const supplier = await ok(server, 'save_party', { party: { id: '', name: 'Agro Suppliers', party_type: 'supplier', gstin: '29ABCDE1234F1Z5' } });
    const rice = await ok(server, 'save_item', { item: { name: 'Rice bag', item_type: 'product', sale_price: 1300, purchase_price: 1100, gst_rate: 5 } });
    await ok(server, 'save_item', { item: { name: 'Dal bag', item_type: 'product', sale_price: 900, purchase_price: 800, gst_rate: 5 } });
    await ok(server, 'save_item', { item: { name: 'Sugar bag', item_type: 'product', sale_price: 1500, purchase_price: 1250, gst_rate: 5 } });
    const stockOf = async (id) => (await ok(server, 'list_items', { search: null, itemKind: null })).find((i) => i.id === id).stock_qty;

    await nav.getByRole('link', { name: 'PO / GRN' }).click();
    await page.getByRole('heading', { name: 'PO / GRN' }).waitFor();
    await page.getByText('No POs yet').waitFor();
    await page.getByRole('button', { name: 'New PO' }).click();
    await page.getByRole('heading', { name: 'New purchase order' }).waitFor();
    await page.getByLabel('Supplier').selectOption(supplier.id);
    for (const name of ['Rice bag', 'Dal bag', 'Sugar bag']) await page.getByLabel('Add item').selectOption({ label: name });
    // the empty starting line is gone: three lines, none blank
    await page.getByLabel('Qty of Sugar bag').waitFor();
    assert.equal(await page.getByRole('cell', { name: '—', exact: true }).count(), 0);
    await page.getByLabel('Qty of Rice bag').fill('2.5');
    await page.getByLabel('Rate of Dal bag').fill('790.50');
    await page.getByRole('button', { name: 'Save PO' }).click();
    await page.getByText('Purchase order saved').waitFor();
    const [po] = await ok(server, 'list_invoices', { docType: 'purchase_order', search: null });
    await page.getByRole('cell', { name: po.invoice_number }).waitFor();
    assert.equal(await stockOf(rice.id), 0, 'an order moves no stock');
    await shot(page, 'screens-purchase-orders.png');

    // typing into the search reloads the list once, after the last key (a
    // reload after the live sync's push carries no search and is not counted)
    const searches = [];
    page.on('request', (r) => {
      if (!r.url().endsWith('/api/invoke/list_invoices')) return;
      const { search } = JSON.parse(r.postData() ?? '{}');
      if (search) searches.push(search);
    });
    // three keys within one task of the page, so no wait can end between them however busy the machine
    await page.getByLabel('Search').evaluate((input) => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      for (const text of ['z', 'zz', 'zzz']) {
        setValue.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
    });
    await page.getByText('No POs yet').waitFor();
    await page.waitForTimeout(400);
    assert.deepEqual(searches, ['zzz']);
    await page.getByLabel('Search').fill('');
    await page.getByRole('button', { name: 'Receive GRN' }).click();

    await page.getByRole('heading', { name: 'New GRN (goods receipt)' }).waitFor();
    assert.equal(await page.getByLabel('Linked PO').inputValue(), po.id);
    assert.equal(await page.getByLabel('Supplier').inputValue(), supplier.id);
    assert.equal(await page.getByLabel('Qty of Rice bag').inputValue(), '2.5');
    assert.equal(await page.getByLabel('Rate of Dal bag').inputValue(), '790.50');
    await page.getByLabel('Qty of Sugar bag').waitFor();
    const [godown] = await ok(server, 'list_godowns', {});
    assert.equal(await page.getByLabel('Receive into godown').inputValue(), godown.id);
    await shot(page, 'screens-grn-form.png');
    await page.getByRole('button', { name: 'Save GRN' }).click();
    await page.getByText('GRN saved — stock updated').waitFor();
    const [grn] = await ok(server, 'list_invoices', { docType: 'grn', search: null });
    await page.getByRole('cell', { name: grn.invoice_number }).waitFor();
    const saved = await ok(server, 'get_invoice', { id: grn.id });
    assert.equal(saved.source_doc_id, po.id);
    assert.equal(saved.party_id, supplier.id);
    assert.deepEqual(saved.lines.map((l) => [l.item_name, l.quantity, l.price]), [['Rice bag', 2.5, 1100], ['Dal bag', 1, 790.5], ['Sugar bag', 1, 1250]]);
    assert.equal(await stockOf(rice.id), 2.5);
    await shot(page, 'screens-grn.png');

    // the same receipt form straight from the address
    await page.goto(new URL(`/app/purchase-orders?tab=grn&fromPo=${po.id}`, server.origin).href);
    await page.getByRole('heading', { name: 'New GRN (goods receipt)' }).waitFor();
    await page.getByLabel('Qty of Sugar bag').waitFor();
    assert.equal(await page.getByLabel('Linked PO').inputValue(), po.id);
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('tab', { name: 'GRN receipts', selected: true }).waitFor();
    await page.getByRole('cell', { name: grn.invoice_number }).waitFor();
  } finally {
    await runCleanup(cleanup);
  }
});
