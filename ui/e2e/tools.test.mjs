// The tools page of a retail shop: the barcode look-up, then a purchase
// imported from pasted bill text, whose first save fails and whose retry
// reuses the items the failed attempt created.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { invoke, openBrowser, openNewShop, runCleanup, screenshotPath, startLedgora, startPortal, startShop, tempDir, waitForToast } from './harness.mjs';

test('barcode look-up and a purchase from pasted text', async () => {
  const cleanup = [];
  try {
    const { server, page } = await startShop(cleanup, { email: 'owner@tools-shop.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Tools Shop' });
    await page.waitForURL('**/app/dashboard');

    const item = await invoke(server, 'save_item', {
      item: {
        id: '', name: 'Glue Stick', item_type: 'product', sku: null, barcode: '8901234567890', hsn_sac: null, category_id: null,
        unit_id: null, gst_rate: 12, sale_price: 25, purchase_price: 15, mrp: null, stock_qty: 0, opening_stock: 7,
        low_stock_alert: null, price_includes_tax: false, allow_negative_stock: false, wholesale_price: 0, wholesale_min_qty: 0,
        image_path: null, is_veg: 1, item_kind: 'dish', is_active: true,
      },
    });
    assert.ok(item.ok, item.err);
    const supplier = await invoke(server, 'save_party', {
      party: {
        id: '', name: 'Paper Mart', party_type: 'supplier', gstin: null, phone: null, email: null, billing_address: null,
        shipping_address: null, state_code: null, opening_balance: 0, balance: 0, credit_limit: null, price_mode: 'retail', notes: null,
      },
    });
    assert.ok(supplier.ok, supplier.err);

    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Tools' }).click();
    await page.getByRole('heading', { name: 'Tools' }).waitFor();
    await page.getByLabel('Barcode').fill('0000');
    await page.getByRole('button', { name: 'Lookup' }).click();
    await waitForToast(page, 'success', 'No item found');
    await page.getByLabel('Barcode').fill(' 8901234567890 ');
    await page.getByRole('button', { name: 'Lookup' }).click();
    await waitForToast(page, 'success', /^Glue Stick · ₹25\.00 · stock \d+ · GST 12%$/);

    await page.getByRole('tab', { name: 'OCR purchase' }).click();
    await page.getByLabel('Bill text').fill('Notebook 2 50\nPen 5 10');
    // parsed on its own after the typing pause, the text kept open
    await waitForToast(page, 'success', 'Parsed 2 lines · 0 linked · 2 new');
    // the toast leaves the bar with "Save purchase" clear
    const toastBox = await page.locator('.toast-success').boundingBox();
    const saveBox = await page.getByRole('button', { name: 'Save purchase' }).boundingBox();
    const apart = toastBox.x + toastBox.width <= saveBox.x || saveBox.x + saveBox.width <= toastBox.x ||
      toastBox.y + toastBox.height <= saveBox.y || saveBox.y + saveBox.height <= toastBox.y;
    assert.ok(apart, `the toast ${JSON.stringify(toastBox)} covers Save purchase ${JSON.stringify(saveBox)}`);
    await page.getByLabel('Bill text').waitFor();
    await page.getByLabel('Supplier').selectOption({ label: 'Paper Mart' });
    await page.screenshot({ path: screenshotPath('screens-tools-ocr-review.png'), fullPage: true });

    // the first save fails after the items were created
    let failures = 1;
    await page.route('**/api/invoke/save_invoice', (route) => {
      if (failures-- > 0) return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ err: 'disk is full' }) });
      return route.continue();
    });
    await page.getByRole('button', { name: 'Save purchase' }).click();
    await page.getByRole('dialog', { name: 'Save this purchase?' }).getByText('Will create 2 new items and increase stock.').waitFor();
    await page.getByRole('button', { name: 'Confirm save' }).click();
    await waitForToast(page, 'error', 'disk is full');
    await page.getByText('Linked to inventory').nth(1).waitFor();

    await page.getByRole('button', { name: 'Save purchase' }).click();
    await page.getByRole('dialog', { name: 'Save this purchase?' }).getByText('Stock will increase for linked items.').waitFor();
    await page.getByRole('button', { name: 'Confirm save' }).click();
    const done = page.locator('.toast-success').getByText(/^Purchase \S+ saved · 2 item\(s\) created$/);
    await done.waitFor();
    await page.getByText(/^Saved \S+ for Paper Mart · ₹/).waitFor();
    await page.screenshot({ path: screenshotPath('screens-tools-ocr-saved.png'), fullPage: true });

    const items = (await invoke(server, 'list_items', { search: null, itemKind: null })).ok;
    assert.deepEqual(items.map((i) => i.name).sort(), ['Glue Stick', 'Notebook', 'Pen']);
    const purchases = (await invoke(server, 'list_invoices', { docType: 'purchase', search: null })).ok;
    assert.equal(purchases.length, 1);

    // a second bill names the new items and links them
    await page.getByRole('button', { name: 'Parse another' }).click();
    await page.getByLabel('Bill text').fill('Notebook 1 50\nPen 2 10');
    await page.getByRole('button', { name: 'Parse & match' }).click();
    await waitForToast(page, 'success', 'Parsed 2 lines · 2 linked · 0 new');
    await page.getByLabel('Supplier').selectOption({ label: 'Paper Mart' });
    await page.getByRole('button', { name: 'Save purchase' }).click();
    await page.getByRole('button', { name: 'Confirm save' }).click();
    await waitForToast(page, 'success', /^Purchase \S+ saved$/);
    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});

test('an e-way draft saved, loaded, copied and deleted; a WhatsApp share', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { context, page } = await openBrowser(cleanup);
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
    await openNewShop(page, server, { email: 'owner@eway-shop.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Eway Shop' });
    await page.waitForURL('**/app/dashboard');

    const d = new Date();
    const today = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const sale = await invoke(server, 'save_invoice', {
      input: {
        doc_type: 'sale', party_name: 'Kumar Stores', invoice_date: today, is_inter_state: false, paid_amount: 0,
        lines: [{ item_id: null, item_name: 'Cement', hsn_sac: null, quantity: 100, unit: null, price: 400, discount_pct: 0, gst_rate: 28, cost_price: 0 }],
      },
    });
    assert.ok(sale.ok, sale.err);
    const number = sale.ok.invoice_number;

    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Tools' }).click();
    await page.getByRole('tab', { name: 'E-way' }).click();
    await page.getByText('No drafts yet.').waitFor();
    await page.getByRole('button', { name: 'Save draft' }).click();
    await waitForToast(page, 'error', 'Pick a sale invoice');
    await page.getByLabel('Sale invoice').selectOption({ label: `${number} · Kumar Stores · ₹51,200.00` });
    assert.equal(await page.getByText(/an e-way bill is often not required/).count(), 0);
    await page.getByLabel('Vehicle no').fill('tn09ab1234');
    assert.equal(await page.getByLabel('Vehicle no').inputValue(), 'TN09AB1234');
    await page.getByLabel('From place').fill('Chennai');
    await page.getByRole('button', { name: 'Save draft' }).click();
    const savedToast = page.locator('.toast-success').getByText(/^Saved draft (\S+) — local only, file on NIC yourself$/);
    await savedToast.waitFor();
    const ewb = /^Saved draft (\S+) /.exec(await savedToast.textContent())[1];
    const row = page.getByRole('table', { name: 'Saved drafts' }).getByRole('row', { name: new RegExp(number) });
    await row.waitFor();
    await page.screenshot({ path: screenshotPath('screens-tools-eway.png'), fullPage: true });

    // loaded back into a cleared form, then updated
    await page.getByRole('button', { name: 'Clear form' }).click();
    assert.equal(await page.getByLabel('Vehicle no').inputValue(), '');
    await row.getByRole('button', { name: 'Edit' }).click();
    assert.equal(await page.getByLabel('Vehicle no').inputValue(), 'TN09AB1234');
    assert.equal(await page.getByLabel('From place').inputValue(), 'Chennai');
    await page.getByLabel('To place').fill('Madurai');
    await page.getByRole('button', { name: 'Update draft' }).click();
    await waitForToast(page, 'success', `Updated draft ${ewb}`);

    await row.getByRole('button', { name: 'Copy' }).click();
    await waitForToast(page, 'success', 'Draft summary copied');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.ok(copied.startsWith(`E-way draft (local) — ${ewb}\nInvoice: ${number} · `), copied);
    assert.ok(copied.includes('\nParty: Kumar Stores\nAmount: ₹51,200.00\nVehicle: TN09AB1234\nFrom: Chennai\nTo: Madurai\n\n'), copied);

    await row.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('dialog', { name: 'Delete draft' }).getByRole('button', { name: 'Delete' }).click();
    await waitForToast(page, 'success', 'Draft deleted');
    await page.getByText('No drafts yet.').waitFor();
    assert.equal(await page.getByLabel('Vehicle no').inputValue(), '');
    assert.deepEqual((await invoke(server, 'list_eway_bills')).ok, []);

    // WhatsApp: the share link is opened by the back end; the opener itself is not run here
    let asked = null;
    await page.route('**/api/invoke/open_whatsapp', (route) => {
      asked = route.request().postDataJSON();
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: null }) });
    });
    await page.getByRole('tab', { name: 'WhatsApp' }).click();
    await page.getByLabel('Phone', { exact: true }).fill('9876543210');
    await page.getByRole('button', { name: 'Open WhatsApp' }).click();
    await waitForToast(page, 'success', 'Opened WhatsApp share link');
    assert.equal(asked.message, 'Hello from Ledgora');
    const url = (await invoke(server, 'whatsapp_share_url', { phone: asked.phone, message: asked.message })).ok;
    assert.ok(url.includes('919876543210'), `${asked.phone} → ${url}`);
    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});

test('the e-invoice draft of a sale and its mail through the portal; the month workbook and a party import', async () => {
  const cleanup = [];
  try {
    const { portal, server, page } = await startShop(cleanup, { email: 'owner@mail-shop.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Mail Shop' });
    await page.waitForURL('**/app/dashboard');

    const d = new Date();
    const today = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const sale = await invoke(server, 'save_invoice', {
      input: {
        doc_type: 'sale', party_name: 'Ravi', party_gstin: '29AAKCR1234M1Z2', invoice_date: today, is_inter_state: false, paid_amount: 0,
        lines: [{ item_id: null, item_name: 'A<B & C', hsn_sac: '4820', quantity: 2, unit: null, price: 100, discount_pct: 0, gst_rate: 18, cost_price: 0 }],
      },
    });
    assert.ok(sale.ok, sale.err);
    const number = sale.ok.invoice_number;

    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Tools' }).click();
    await page.getByRole('tab', { name: 'E-invoice' }).click();
    await page.getByLabel('Sale invoice').selectOption({ label: `${number} · Ravi` });
    await page.getByRole('button', { name: 'Build e-invoice' }).click();
    await waitForToast(page, 'success', 'E-invoice draft ready — review and send by email if needed');
    await page.locator('.einvoice-draft').getByText('A<B & C · HSN 4820').waitFor();
    // beside the guide, the mail as the buyer would get it: 2 × ₹100 at 18 %
    const preview = page.getByRole('figure', { name: 'Mail preview' });
    await preview.getByText(`E-Invoice ${number}`, { exact: true }).waitFor();
    await preview.getByText('Total ₹236.00', { exact: true }).waitFor();
    await preview.getByText('Settings email', { exact: true }).waitFor();

    // without a business e-mail nothing opens
    await page.getByRole('button', { name: 'Send via mail' }).click();
    await waitForToast(page, 'error', 'Add a valid business email in Settings → Business before sending e-invoices');
    assert.equal(await page.getByRole('form', { name: 'Send e-invoice' }).count(), 0);

    const profile = (await invoke(server, 'get_business_profile')).ok;
    const saved = await invoke(server, 'save_business_profile', { profile: { ...profile, email: 'accounts@mail-shop.in' } });
    assert.ok(saved.ok !== undefined, saved.err);
    await page.getByRole('button', { name: 'Send via mail' }).click();
    const form = page.getByRole('form', { name: 'Send e-invoice' });
    assert.equal(await form.getByLabel('From').inputValue(), 'accounts@mail-shop.in');
    await form.getByLabel('To').fill('ravi@');
    await form.getByRole('button', { name: 'Send email' }).click();
    await form.getByText('Enter a valid email address').waitFor();
    await form.getByLabel('To').fill('ravi@buyer.in');
    await preview.getByText('accounts@mail-shop.in', { exact: true }).waitFor();
    await preview.getByText('ravi@buyer.in', { exact: true }).waitFor();
    await page.screenshot({ path: screenshotPath('screens-tools-einvoice.png'), fullPage: true });
    await form.getByRole('button', { name: 'Send email' }).click();
    await waitForToast(page, 'success', 'E-invoice emailed to ravi@buyer.in');
    await form.waitFor({ state: 'detached' });

    const rows = spawnSync('sqlite3', ['-json', portal.dbPath, 'SELECT owner_email, to_email, from_email, subject, text_body, html_body FROM einvoice_mails'], { encoding: 'utf8' });
    assert.equal(rows.status, 0, rows.stderr);
    const mails = JSON.parse(rows.stdout);
    assert.equal(mails.length, 1);
    assert.equal(mails[0].owner_email, 'owner@mail-shop.in');
    assert.equal(mails[0].to_email, 'ravi@buyer.in');
    assert.equal(mails[0].from_email, 'accounts@mail-shop.in');
    assert.match(mails[0].subject, new RegExp(`^E-Invoice ${number} from `));
    assert.ok(mails[0].text_body.includes('A<B & C'), mails[0].text_body);
    assert.ok(mails[0].html_body.includes('A&lt;B &amp; C'), mails[0].html_body);

    // Tally tab: the month workbook through the save dialog, then parties pasted and imported
    const out = tempDir(cleanup, 'exports');
    const book = join(out, 'month.xlsx');
    let dialog = null;
    await page.route('**/api/shell/dialog_save', (route) => {
      dialog = route.request().postDataJSON();
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: book }) });
    });
    await page.getByRole('tab', { name: 'Tally import/export' }).click();
    const leave = page.getByRole('dialog', { name: 'Leave without saving?' });
    await leave.getByText("This e-invoice draft is not finished yet. Leave and you'll have to build it again.").waitFor();
    await leave.getByRole('button', { name: 'Leave' }).click();
    await page.getByRole('button', { name: 'Download month (Excel)' }).click();
    await waitForToast(page, 'success', /^Saved 1 bill for /);
    assert.match(dialog.defaultPath, /^Ledgora \S+ \d{4}\.xlsx$/);
    assert.ok(existsSync(book));
    await page.getByRole('button', { name: 'Paste CSV' }).click();
    await page.getByLabel('Paste parties CSV').fill('Name,GSTIN,Phone,State,OpeningBalance\n"Acme",,9876543210,33\nBeta Traders,,,,120');
    await page.getByText('Preview · 2 parties (will be added as customers)').waitFor();
    await page.getByRole('table', { name: 'Party preview' }).getByRole('cell', { name: 'Acme', exact: true }).waitFor();
    await page.screenshot({ path: screenshotPath('screens-tools-tally.png'), fullPage: true });
    await page.getByRole('button', { name: 'Import 2 parties' }).click();
    await waitForToast(page, 'success', 'Imported 2 parties');
    await page.getByText('No file loaded yet.').waitFor();
    const parties = (await invoke(server, 'list_parties', { partyType: null, search: null, limit: 100 })).ok.map((p) => p.name);
    assert.ok(parties.includes('Acme') && parties.includes('Beta Traders'), parties.join(', '));
    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});
