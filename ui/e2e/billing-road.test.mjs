// The shop's main road in a real browser: a fresh shop, items, a sale at the
// POS, the sale's own page, an estimate form and a purchase. A full-page
// screenshot of every screen is kept.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, openBrowser, openNewShop, runCleanup, screenshotPath, startLedgora, startPortal } from './harness.mjs';

const EMAIL = 'owner@billing-road.in';
const PASSWORD = 'counter-2024';

async function openFreshShop(page, server, name) {
  await openNewShop(page, server, { email: EMAIL, password: PASSWORD, label: 'Retail', type: 'retail', name });
  await page.waitForURL('**/app/dashboard');
  await page.getByRole('heading', { name: 'Dashboard' }).waitFor();
}

async function saveItem(server, item) {
  const answer = await invoke(server, 'save_item', {
    item: { item_type: 'product', gst_rate: 18, purchase_price: 0, ...item },
  });
  assert.ok(answer.ok, JSON.stringify(answer));
  return answer.ok;
}

const shot = (page, name) => page.screenshot({ path: screenshotPath(name), fullPage: true });

// The whole bill shows: the page in the frame is no wider than the frame, and
// the framed box lies inside the room beside the sidebar.
async function waitForWholeBill(page) {
  await page.waitForFunction(() => {
    const f = document.querySelector('iframe[title="Invoice preview"]');
    const doc = f?.contentDocument?.documentElement;
    if (!doc || !f.contentDocument.querySelector('.wrap')) return false;
    const box = document.querySelector('.preview-frame').getBoundingClientRect();
    const room = document.querySelector('.preview-stage').getBoundingClientRect();
    const main = document.querySelector('.app-main');
    return doc.scrollWidth <= doc.clientWidth && box.left >= room.left - 0.5 && box.right <= room.right + 0.5 &&
      main.scrollWidth <= main.clientWidth;
  });
}

async function scan(page, code) {
  const field = page.getByLabel('Barcode');
  await field.fill(code);
  await field.press('Enter');
}

test('a fresh shop sells at the POS, opens the sale, starts an estimate and records a purchase', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);
    await openFreshShop(page, server, 'Road Store');
    await shot(page, 'screens-dashboard-empty.png');

    await saveItem(server, { name: 'Kurta', barcode: '8901000000011', sale_price: 499, opening_stock: 2 });
    await saveItem(server, { name: 'Dupatta', barcode: '8901000000028', sale_price: 499, opening_stock: 50 });
    // The page answers the shell's save dialog as a cancel, as a user would.
    await page.route('**/api/shell/dialog_save', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: null }) }));

    // POS: the same code twice is one line of two; the third unit of a stock of 2 is refused.
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'POS' }).click();
    await page.getByRole('heading', { name: 'POS' }).waitFor();
    await page.getByRole('button', { name: /^Kurta/ }).waitFor();
    assert.ok(await page.getByLabel('Barcode').evaluate((el) => el === document.activeElement));
    await scan(page, '8901000000011');
    await scan(page, '8901000000011');
    await page.getByRole('heading', { name: 'Cart (2)' }).waitFor();
    assert.equal(await page.getByRole('list', { name: 'Cart' }).getByRole('listitem').count(), 1);
    await scan(page, '8901000000011');
    assert.equal(await page.getByRole('alert').first().textContent().then((t) => t.replace('✕', '')),
      'Only 2 of Kurta in stock. Turn on Allow negative billing to sell more.');
    await page.getByRole('heading', { name: 'Cart (2)' }).waitFor();
    assert.ok(await page.getByLabel('Barcode').evaluate((el) => el === document.activeElement));
    await scan(page, '0000');
    await page.getByText('No item for barcode 0000').waitFor();

    // 2 × 499 at 18% with ₹50 OFF comes to 1,119, paid 1000 cash + 119 UPI.
    await page.getByRole('button', { name: 'Remove Kurta' }).click();
    await scan(page, '8901000000028');
    await scan(page, '8901000000028');
    await page.getByRole('button', { name: '₹50 OFF' }).click();
    const totals = page.getByRole('definition').filter({ hasText: '₹1,119' });
    await totals.waitFor();
    await shot(page, 'screens-pos-cart.png');
    await page.getByRole('button', { name: 'Pay', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Payment' });
    await dialog.getByLabel('Amount 1').fill('1000');
    await dialog.getByRole('button', { name: '+ Add mode' }).click();
    assert.equal(await dialog.getByLabel('Amount 2').inputValue(), '119');
    assert.equal(await dialog.getByLabel('Payment mode 2').inputValue(), 'upi');
    await shot(page, 'screens-pos-payment.png');
    await dialog.getByRole('button', { name: 'Finalize payment' }).click();
    const toast = page.locator('.toast-success');
    await toast.getByText('Sale completed').waitFor();
    const lines = await toast.locator('.toast-line').allTextContents();
    assert.equal(lines[1], 'Cash + UPI');
    assert.equal(lines[2], '₹1,119.00');
    assert.ok(lines[3] === 'PDF save cancelled' || lines[3].startsWith('Print failed'), lines[3]);
    await page.getByRole('heading', { name: 'Cart (0)' }).waitFor();
    await page.getByText('Scan a barcode to start').waitFor();
    await shot(page, 'screens-pos-done.png');

    // A print that fails after the save is retried alone: the sale is never saved twice.
    await page.route('**/api/invoke/print_invoice_silent', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ err: 'printer jammed' }) }));
    await scan(page, '8901000000028');
    await page.getByRole('heading', { name: 'Cart (1)' }).waitFor();
    await page.getByRole('button', { name: 'Pay', exact: true }).click();
    await dialog.getByRole('button', { name: 'Finalize payment' }).click();
    await toast.getByText('Print failed: printer jammed').waitFor();
    await page.getByRole('button', { name: 'Retry print' }).click();
    await page.getByRole('alert').filter({ hasText: 'Print failed: printer jammed' }).waitFor();
    await page.unroute('**/api/invoke/print_invoice_silent');
    await page.getByRole('button', { name: 'Retry print' }).click();
    await page.getByRole('button', { name: 'Retry print' }).or(page.locator('.toast-success')).first().waitFor();
    const sales = (await invoke(server, 'list_invoices', { docType: 'sale', search: null })).ok;
    assert.equal(sales.length, 2);

    // The first sale is on file with the back end's figures, and its page shows them.
    const listed = sales.filter((s) => s.invoice_number === lines[0]);
    assert.equal(listed.length, 1);
    assert.equal(listed[0].invoice_number, lines[0]);
    assert.equal(listed[0].grand_total, 1119);
    await page.goto(new URL(`/app/sales/${listed[0].id}`, server.origin).href);
    await page.getByRole('heading', { name: lines[0] }).waitFor();
    await page.getByText(/^sale · .* · Walk-in$/).waitFor();
    await page.getByRole('cell', { name: 'Dupatta' }).waitFor();
    await page.getByRole('definition').filter({ hasText: '₹1,119.00' }).first().waitFor();
    await shot(page, 'screens-sale-view.png');
    // The preview: the back end's page in a sandboxed frame where no script runs.
    // Until the renderer is there, a stand-in page answers for it.
    const rendered = await invoke(server, 'render_invoice_html', { invoiceId: listed[0].id, thermal: false });
    const standIn = Boolean(rendered.err);
    const layouts = [];
    if (standIn) {
      await page.route('**/api/invoke/render_invoice_html', (route) => {
        const { thermal } = route.request().postDataJSON();
        layouts.push(thermal);
        const html = `<html><body><div class="wrap" style="height:600px">Bill ${thermal ? 'thermal' : 'A4'}</div>` +
          '<script>document.body.dataset.ran = "yes"</script></body></html>';
        route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: html }) });
      });
    }
    await page.getByRole('button', { name: 'Print preview' }).click();
    await page.waitForURL(`**/app/print/${listed[0].id}`);
    await page.getByRole('heading', { name: 'Invoice preview' }).waitFor();
    const frame = page.locator('iframe[title="Invoice preview"]');
    await frame.waitFor();
    assert.equal(await frame.getAttribute('sandbox'), 'allow-same-origin allow-modals');
    if (standIn) {
      await page.frameLocator('iframe[title="Invoice preview"]').getByText('Bill A4').waitFor();
      assert.equal(await frame.evaluate((f) => f.contentDocument.body.dataset.ran ?? 'no'), 'no');
    }
    // The frame holds the page's column and its 12 px of padding on each side.
    assert.equal(await frame.evaluate((f) => f.style.width), '744px');
    await waitForWholeBill(page);
    await shot(page, 'screens-preview.png');
    // At the window's smallest size the bill shrinks to fit beside the sidebar.
    await page.setViewportSize({ width: 1024, height: 680 });
    await waitForWholeBill(page);
    await shot(page, 'screens-preview-narrow.png');
    await page.setViewportSize({ width: 1360, height: 860 });
    await page.getByLabel('Thermal').check();
    await page.waitForFunction(() => document.querySelector('iframe[title="Invoice preview"]')?.style.width === '304px');
    if (standIn) {
      await page.frameLocator('iframe[title="Invoice preview"]').getByText('Bill thermal').waitFor();
      assert.deepEqual(layouts, [false, true]);
      await page.unroute('**/api/invoke/render_invoice_html');
    }
    await waitForWholeBill(page);
    await shot(page, 'screens-preview-thermal.png');

    // The estimate form.
    await page.goto(new URL('/app/sales/new?type=estimate', server.origin).href);
    await page.getByRole('heading', { name: 'New estimate' }).waitFor();
    assert.equal(new URL(page.url()).search, '?type=estimate');
    await page.getByLabel('Add item').selectOption({ label: 'Dupatta (PCS) — ₹499.00' });
    assert.equal(await page.getByLabel('Item 1').inputValue(), 'Dupatta');
    await page.getByLabel('Quantity 1').fill('3');
    await page.getByRole('definition').filter({ hasText: '₹1,766' }).waitFor();
    await shot(page, 'screens-estimate.png');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText(/^estimate · .* · Walk-in$/).waitFor();
    await page.getByRole('definition').filter({ hasText: '₹1,766.00' }).first().waitFor();
    await page.getByRole('button', { name: 'Convert to sale' }).click();
    await page.getByRole('heading', { name: 'New sale' }).waitFor();
    assert.match(new URL(page.url()).search, /^\?fromEstimate=/);
    await page.waitForFunction(() => document.querySelector('input[aria-label="Item 1"]')?.value === 'Dupatta');
    assert.equal(await page.getByLabel('Quantity 1').inputValue(), '3');
    await shot(page, 'screens-sale-from-estimate.png');

    // A purchase of 2 × (10 × 50) at 18%, on credit.
    // The converted sale is not saved: leaving asks first.
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Purchase' }).click();
    const ask = page.getByRole('dialog', { name: 'Leave without saving?' });
    await ask.getByText("This sale is not saved yet. Leave and you'll have to start again.").waitFor();
    await ask.getByRole('button', { name: 'Leave' }).click();
    await page.getByRole('heading', { name: 'Purchases' }).waitFor();
    await page.getByText('No purchases yet').waitFor();
    await page.getByRole('button', { name: 'New purchase' }).click();
    await page.getByRole('heading', { name: 'New purchase' }).waitFor();
    for (const n of [1, 2]) {
      if (n === 2) await page.getByRole('button', { name: 'Add line' }).click();
      await page.getByLabel(`Item ${n}`).fill(`Cotton roll ${n}`);
      await page.getByLabel(`Quantity ${n}`).fill('10');
      await page.getByLabel(`Price ${n}`).fill('50');
    }
    await page.getByRole('definition').filter({ hasText: '₹1,180' }).waitFor();
    await shot(page, 'screens-purchase-form.png');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('heading', { name: 'Purchases' }).waitFor();
    const row = page.getByRole('row').filter({ hasText: '₹1,180' });
    await row.waitFor();
    await row.getByRole('button', { name: 'Show details' }).click();
    await page.getByText('Not paid yet').waitFor();
    await shot(page, 'screens-purchases.png');

    // Figures typed as a person types them: the box's text selected, then key by key.
    const typeOver = async (box, text) => {
      await box.click();
      await box.press('ControlOrMeta+A');
      await box.pressSequentially(text);
    };
    // A new item's sale price of 49.50 is saved as ₹49.50, not ₹4,950.
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Inventory' }).click();
    await page.getByRole('button', { name: 'Add item' }).click();
    await page.getByRole('dialog', { name: 'Add item' }).getByRole('button', { name: 'Manual entry' }).click();
    const editor = page.getByRole('dialog', { name: 'New item' });
    await editor.getByLabel('Name', { exact: true }).fill('Rice 1 kg');
    const salePrice = editor.getByLabel('Sale price', { exact: true });
    await typeOver(salePrice, '49.5x');
    assert.equal(await salePrice.inputValue(), '49.5');
    await editor.getByText('Digits and one decimal point only').waitFor();
    await salePrice.pressSequentially('0');
    assert.equal(await salePrice.inputValue(), '49.50');
    await typeOver(editor.getByLabel('Opening stock', { exact: true }), '1,250');
    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await editor.waitFor({ state: 'detached' });
    const rice = (await invoke(server, 'list_items', { search: 'Rice 1 kg', itemKind: null })).ok[0];
    assert.deepEqual([rice.sale_price, rice.stock_qty], [49.5, 1250]);

    // The sale form: Qty 1.5 and Price 42.50 make one line of ₹63.75, saved so.
    await page.goto(new URL('/app/sales', server.origin).href);
    await page.getByRole('heading', { name: 'New sale' }).waitFor();
    await page.getByLabel('Add item').selectOption({ label: 'Dupatta (PCS) — ₹499.00' });
    const qty = page.getByLabel('Quantity 1');
    const price = page.getByLabel('Price 1');
    await typeOver(qty, '1.2.3');
    assert.equal(await qty.inputValue(), '1.23');
    await page.getByRole('alert').filter({ hasText: 'Only one decimal point' }).waitFor();
    await typeOver(qty, '1.5');
    await typeOver(price, '12.345');
    assert.equal(await price.inputValue(), '12.34');
    await page.getByRole('alert').filter({ hasText: 'At most 2 decimal places' }).waitFor();
    await typeOver(price, 'abc');
    assert.equal(await price.inputValue(), '12.34');
    await page.getByRole('alert').filter({ hasText: 'Digits and one decimal point only' }).waitFor();
    await typeOver(price, '42.50');
    assert.equal(await price.inputValue(), '42.50');
    assert.equal(await page.getByRole('alert').filter({ hasText: 'Digits and one decimal point only' }).count(), 0);
    // 63.75 at 18%: CGST = SGST = 5.7375 → 5.74; 75.23 comes to 75 with −0.23 of round-off.
    await page.locator('dl[aria-label="Totals"]').getByText('₹75.00').waitFor();
    assert.deepEqual(await page.locator('dl[aria-label="Totals"] dd').allTextContents(),
      ['₹63.75', '₹5.74', '₹5.74', '₹0.00', '-₹0.23', '₹75.00']);
    await shot(page, 'screens-sale-decimals.png');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.waitForURL(/\/app\/sales\/[^/?]+$/);
    const savedId = new URL(page.url()).pathname.split('/').pop();
    const saved = (await invoke(server, 'get_invoice', { id: savedId })).ok;
    assert.deepEqual([saved.lines[0].quantity, saved.lines[0].price, saved.lines[0].line_total], [1.5, 42.5, 75.23]);
    assert.deepEqual([saved.taxable_amount, saved.cgst, saved.sgst, saved.round_off, saved.grand_total], [63.75, 5.74, 5.74, -0.23, 75]);

    // The stand-in page's script is refused by the sandbox, as it must be.
    const unexpected = page.problems.filter((p) =>
      !/Failed to load resource/.test(p) && !(standIn && /Blocked script execution in 'about:srcdoc'/.test(p)));
    assert.deepEqual(unexpected, []);
  } finally {
    await runCleanup(cleanup);
  }
});
