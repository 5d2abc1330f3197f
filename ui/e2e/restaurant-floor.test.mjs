// A restaurant in a real browser: its menu seeded, a floor and Table 1 set up,
// a dish tapped twice, a KOT sent, the bill paid with ₹100 off, and the table
// free again; then an order moved to another table, a sent line voided and a
// check split off and cancelled; then the sample menu with its photos, a
// dish's variant and add-ons, the service dashboard's figures, a parcel's
// customer and a bill whose PDF fails. A full-page screenshot of every screen is kept.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, openBrowser, openNewShop, runCleanup, screenshotPath, startLedgora, startPortal } from './harness.mjs';

const VIEWPORT_HEIGHT = 860;

const shot = (page, name) => page.screenshot({ path: screenshotPath(name), fullPage: true });

/** Waits until `count` pictures match `selector` and every one of them has loaded. */
async function waitForPhotos(page, selector, count) {
  await page.waitForFunction(([sel, n]) => {
    const imgs = [...document.querySelectorAll(sel)];
    return imgs.length === n && imgs.every((i) => i.complete && i.naturalWidth > 0);
  }, [selector, count]);
}

async function openFreshRestaurant(page, server) {
  await openNewShop(page, server, { email: 'owner@dhaba.in', password: 'counter-2024', label: 'Restaurant', type: 'restaurant', name: 'Highway Dhaba' });
  await page.waitForURL('**/app/**');
}

test('a restaurant takes an order at Table 1, sends a KOT and is paid with a discount', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);
    await openFreshRestaurant(page, server);
    await page.getByRole('navigation', { name: 'Main' }).waitFor();
    const seeded = await invoke(server, 'seed_sample_data');
    assert.ok(!('error' in seeded), JSON.stringify(seeded));
    const thali = await invoke(server, 'save_item', {
      item: { name: 'Veg Thali', item_type: 'product', item_kind: 'dish', sale_price: 200, gst_rate: 5, purchase_price: 0, allow_negative_stock: true },
    });
    assert.ok(thali.ok, JSON.stringify(thali));
    await page.route('**/api/shell/dialog_save', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: null }) }));

    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Floor' }).click();
    await page.getByRole('heading', { name: 'Floor register' }).waitFor();
    await page.getByText('Add a floor, then tables').waitFor();
    await page.getByRole('button', { name: '+ Floor' }).click();
    assert.equal(await page.getByLabel('Floor name').inputValue(), 'Ground Floor');
    await page.getByRole('button', { name: 'Save floor' }).click();
    await page.getByText('Added Ground Floor').waitFor();
    await page.getByRole('button', { name: '+ Add table' }).click();
    assert.equal(await page.getByLabel('New table · Ground Floor').inputValue(), 'Table 1');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Added Table 1').waitFor();
    await page.getByText('Ground Floor · 1 table · 0 seated').waitFor();
    await shot(page, 'screens-restaurant-floor.png');

    await page.getByRole('button', { name: 'Table 1', exact: true }).click();
    await page.waitForURL('**/app/restaurant/ticket/**');
    await page.getByRole('heading', { name: 'Table 1' }).waitFor();
    const dish = page.getByRole('list', { name: 'Dishes' }).getByRole('button', { name: /Veg Thali/ });
    await dish.click();
    await page.getByLabel('Quantity Veg Thali').waitFor();
    await dish.click();
    await page.getByText('2 in cart').waitFor();
    assert.equal(await page.getByRole('list', { name: 'Ticket' }).getByRole('listitem').count(), 1);
    assert.equal(await page.getByLabel('Quantity Veg Thali').textContent(), '2');

    // No kitchen printer here: the screen offers to mark the lines sent without printing.
    await page.getByRole('button', { name: 'Send KOT' }).click();
    const ask = page.getByRole('dialog', { name: 'Please confirm' });
    await ask.getByText('Mark as sent without printing?').waitFor();
    await ask.getByRole('button', { name: 'Yes' }).click();
    await page.getByText('KOT sent', { exact: true }).waitFor();
    await page.getByText('2 × Veg Thali').waitFor();
    await page.getByRole('list', { name: 'Ticket' }).getByText('KOT', { exact: true }).waitFor();

    await page.getByLabel('Bill discount ₹').fill('100');
    await page.getByLabel('Bill discount ₹').blur();
    const totals = page.getByRole('definition').filter({ hasText: '₹315' });
    await totals.waitFor();
    await shot(page, 'screens-restaurant-order.png');

    await page.getByRole('button', { name: 'Pay', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Payment' });
    await dialog.waitFor();
    assert.match(await dialog.locator('.pay-total').textContent(), /₹315/);
    await shot(page, 'screens-restaurant-pay.png');
    // The first marking as paid fails after the sale is saved; the retry only marks it.
    let failOnce = true;
    await page.route('**/api/invoke/mark_dining_order_paid', (route) => {
      if (!failOnce) return route.continue();
      failOnce = false;
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ err: 'database is locked' }) });
    });
    await dialog.getByRole('button', { name: 'Finalize payment' }).click();
    await page.getByText('database is locked').waitFor();
    assert.equal((await invoke(server, 'list_invoices', { docType: 'sale', search: null })).ok.length, 1);
    await dialog.getByRole('button', { name: 'Finalize payment' }).click();
    await page.waitForURL(/\/app\/restaurant$/).catch(async (e) => {
      await shot(page, 'screens-restaurant-pay-failed.png');
      throw e;
    });
    await page.getByRole('heading', { name: 'Floor register' }).waitFor();
    await page.getByRole('row', { name: /Table 1/ }).getByText('Free', { exact: true }).waitFor();

    const sales = (await invoke(server, 'list_invoices', { docType: 'sale', search: null })).ok;
    assert.equal(sales.length, 1, 'the retry saved a second sale');
    assert.equal(sales[0].grand_total, 315);
    // The outcome of paying stays in view on the floor: no printer here, and the PDF's save dialog was cancelled.
    await page.getByRole('status').filter({ hasText: `Paid · ${sales[0].invoice_number} · PDF save cancelled` }).waitFor();
    await shot(page, 'screens-restaurant-floor-after.png');

    // Raw stock: a sample ingredient restocked; a duplicate name refused before anything is sent.
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Raw stock' }).click();
    await page.getByRole('heading', { name: 'Raw stock' }).waitFor();
    await page.getByText('No raw ingredients yet. Add items here, or load sample ingredients to get started.').waitFor();
    await page.getByRole('button', { name: 'Load sample ingredients' }).first().click();
    await page.getByText(/^Added \d+ sample ingredients$/).waitFor();
    const paneer = page.getByRole('row', { name: /^Paneer/ });
    await paneer.getByRole('button', { name: 'Restock' }).click();
    const restock = page.getByRole('dialog', { name: 'Restock — Paneer' });
    await restock.getByLabel('Add quantity').fill('5');
    await restock.getByRole('button', { name: 'Update stock' }).click();
    await page.getByText('Stock updated').waitFor();
    const paneerItem = (await invoke(server, 'list_items', { search: 'Paneer', itemKind: 'raw' })).ok.find((i) => i.name === 'Paneer');
    assert.equal(paneerItem.stock_qty, 10);
    await page.getByRole('button', { name: 'Add ingredient' }).click();
    const editor = page.getByRole('dialog', { name: 'Add ingredient' });
    await editor.getByLabel('Name').fill('paneer');
    await editor.getByRole('button', { name: 'Save' }).click();
    await editor.getByText('An ingredient with this name already exists').waitFor();
    await editor.getByRole('button', { name: 'Cancel' }).click();
    await shot(page, 'screens-raw-stock.png');

    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Dashboard' }).click();
    await page.getByRole('heading', { name: 'Floor pulse' }).waitFor();
    await page.getByText('No open orders').waitFor();
    await page.getByRole('cell', { name: sales[0].invoice_number }).waitFor();
    await page.getByRole('button', { name: /^Table 1\s*Free/ }).waitFor();
    await page.locator('.dash-figure', { hasText: 'Bills today' }).getByText('₹315.00', { exact: true }).waitFor();
    await shot(page, 'screens-restaurant-dashboard.png');
  } finally {
    await runCleanup(cleanup);
  }
});

test('a table order is moved, a line voided, a check split off and cancelled', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);
    await openFreshRestaurant(page, server);
    await page.getByRole('navigation', { name: 'Main' }).waitFor();
    const ok = async (name, args) => {
      const answer = await invoke(server, name, args);
      assert.ok(!('err' in answer), `${name}: ${JSON.stringify(answer)}`);
      return answer.ok;
    };
    for (const [name, price] of [['Veg Thali', 200], ['Sweet Lassi', 60], ['Masala Chai', 30]]) {
      await ok('save_item', { item: { name, item_type: 'product', item_kind: 'dish', sale_price: price, gst_rate: 5, purchase_price: 0, allow_negative_stock: true } });
    }
    const { floors } = await ok('save_dining_floor', { id: null, name: 'Ground Floor', sortOrder: null });
    await ok('save_dining_table', { id: null, name: 'Table 1', floorId: floors[0].id, sortOrder: null });
    const { tables } = await ok('save_dining_table', { id: null, name: 'Table 2', floorId: floors[0].id, sortOrder: null });
    const table2 = tables.find((t) => t.name === 'Table 2');

    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Floor' }).click();
    await page.getByRole('button', { name: 'Table 1', exact: true }).click();
    await page.getByRole('heading', { name: 'Table 1' }).waitFor();
    const dishes = page.getByRole('list', { name: 'Dishes' });
    const ticket = page.getByRole('list', { name: 'Ticket' });
    await dishes.getByRole('button', { name: /Veg Thali/ }).click();
    await page.getByLabel('Quantity Veg Thali').waitFor();
    await dishes.getByRole('button', { name: /Sweet Lassi/ }).click();
    await page.getByText('2 in cart').waitFor();
    await page.getByRole('button', { name: 'Send KOT' }).click();
    const ask = page.getByRole('dialog', { name: 'Please confirm' });
    await ask.getByRole('button', { name: 'Yes' }).click();
    await page.getByText('KOT sent', { exact: true }).waitFor();

    // a line the kitchen has is voided, not dropped
    await page.getByRole('button', { name: 'Remove Sweet Lassi' }).click();
    await ask.getByText('Void Sweet Lassi?').waitFor();
    await ask.getByRole('button', { name: 'Yes' }).click();
    await page.getByText('Line voided').waitFor();
    await ticket.getByText('VOID', { exact: true }).waitFor();
    await page.getByText('1 in cart').waitFor();
    const afterVoid = await ok('get_dining_order', { orderId: page.url().split('/').pop() });
    assert.deepEqual(afterVoid.lines.map((l) => [l.item_name, l.kot_sent, l.voided]), [['Veg Thali', true, false], ['Sweet Lassi', true, true]]);
    assert.ok(afterVoid.lines.every((l) => !l.id.startsWith('tmp-')), 'stored lines carry ids of the back end');

    await page.getByRole('button', { name: 'Move', exact: true }).click();
    await page.getByRole('dialog', { name: 'Move to table' }).getByRole('button', { name: 'Table 2' }).click();
    await page.getByText('Order moved to the new table').waitFor();
    await page.getByRole('heading', { name: 'Table 2' }).waitFor();
    const movedId = page.url().split('/').pop();

    // a new dish split off to a check of its own, which is then cancelled
    await dishes.getByRole('button', { name: /Masala Chai/ }).click();
    await page.getByText('2 in cart').waitFor();
    await page.getByRole('button', { name: 'Split', exact: true }).click();
    await ticket.getByRole('listitem').filter({ hasText: 'Masala Chai' }).getByLabel('Split').check();
    await page.getByRole('button', { name: 'Split 1 to new check' }).click();
    await page.getByText('New check with 1 item(s)').waitFor();
    await page.getByLabel('Quantity Masala Chai').waitFor();
    // the new check's page replaces the old one's lines as it loads
    await page.getByLabel('Quantity Veg Thali').waitFor({ state: 'detached' });
    await shot(page, 'screens-restaurant-split.png');
    const splitUrl = page.url();
    await page.getByRole('button', { name: /^(Clear table|Cancel order)$/ }).click();
    await ask.getByRole('button', { name: 'Yes' }).click();
    await page.waitForURL(/\/app\/restaurant$/);
    const splitId = splitUrl.split('/').pop();
    const cancelled = await ok('get_dining_order', { orderId: splitId });
    assert.equal(cancelled.status, 'cancelled');
    const kept = await ok('get_or_open_dining_order', { tableId: table2.id });
    assert.equal(kept.id, movedId, 'the order went with its table');
    assert.deepEqual(kept.lines.filter((l) => !l.voided).map((l) => [l.item_name, l.quantity]), [['Veg Thali', 1]]);
  } finally {
    await runCleanup(cleanup);
  }
});

test('the sample menu with its photos, a dish with a variant and add-ons, the service figures and a parcel', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);
    await openFreshRestaurant(page, server);
    const nav = page.getByRole('navigation', { name: 'Main' });
    await nav.waitFor();
    const ok = async (name, args) => {
      const answer = await invoke(server, name, args);
      assert.ok(!('err' in answer), `${name}: ${JSON.stringify(answer)}`);
      return answer.ok;
    };

    // Every sample dish has a picture of its own, and every picture loads.
    await nav.getByRole('link', { name: 'Menu' }).click();
    await page.getByRole('heading', { name: 'Menu' }).waitFor();
    await page.getByRole('button', { name: 'Load sample menu' }).first().click();
    await page.getByText('Added 10 sample dishes with photos').waitFor();
    await waitForPhotos(page, '.menu-grid img.menu-photo', 10);
    await shot(page, 'screens-restaurant-menu.png');

    const dishes = await ok('list_items', { search: null, itemKind: 'dish' });
    const chicken = dishes.find((d) => d.name === 'Butter Chicken');
    for (const [name, price] of [['Half', 180], ['Full', 320]]) {
      await ok('save_item_variant', { id: null, itemId: chicken.id, name, price, sortOrder: null, size: null, colour: null, barcode: null, sku: null, stockQty: null });
    }
    for (const [name, price] of [['Extra butter', 30], ['Naan', 60]]) {
      await ok('save_item_addon', { id: null, itemId: chicken.id, name, price, sortOrder: null });
    }

    // The longest editor: its title and buttons stay in view while its body scrolls.
    await page.getByRole('button', { name: 'Butter Chicken', exact: true }).click();
    const editor = page.getByRole('dialog', { name: 'Edit dish' });
    await editor.getByText('Half — ₹180').waitFor();
    await waitForPhotos(page, '.dish-photo img.dish-photo-img', 1);
    await editor.getByRole('button', { name: '+ New category' }).waitFor();
    for (const target of [editor.getByRole('heading', { name: 'Edit dish' }), editor.getByRole('button', { name: 'Save', exact: true }),
      editor.getByRole('button', { name: 'Cancel', exact: true })]) {
      const box = await target.boundingBox();
      assert.ok(box && box.y >= 0 && box.y + box.height <= VIEWPORT_HEIGHT, `${await target.textContent()} is out of view: ${JSON.stringify(box)}`);
    }
    assert.ok(await editor.locator('.modal-body').evaluate((b) => b.scrollHeight > b.clientHeight), 'the editor fits without scrolling');
    await shot(page, 'screens-restaurant-dish-editor.png');
    await editor.getByRole('button', { name: 'Cancel', exact: true }).click();

    const { floors } = await ok('save_dining_floor', { id: null, name: 'Ground Floor', sortOrder: null });
    await ok('save_dining_table', { id: null, name: 'Table 1', floorId: floors[0].id, sortOrder: null });
    const { tables } = await ok('save_dining_table', { id: null, name: 'Table 2', floorId: floors[0].id, sortOrder: null });

    // A dish with options: the variant and the add-ons each under their own heading, one per line.
    await nav.getByRole('link', { name: 'Floor' }).click();
    await page.getByRole('button', { name: 'Table 1', exact: true }).click();
    await page.getByRole('heading', { name: 'Table 1' }).waitFor();
    await waitForPhotos(page, '.dish-tile img.dish-tile-photo', 10);
    await page.getByRole('list', { name: 'Dishes' }).getByRole('button', { name: /Butter Chicken/ }).click();
    const choose = page.getByRole('dialog', { name: 'Butter Chicken' });
    const variant = choose.getByRole('group', { name: 'Variant' });
    const addons = choose.getByRole('group', { name: 'Add-ons' });
    // The dialog opens once the dish's choices have come back.
    await variant.waitFor();
    assert.equal(await variant.getByRole('radio').count(), 2);
    assert.equal(await addons.getByRole('checkbox').count(), 2);
    const rows = [];
    for (const label of ['Half — ₹180', 'Full — ₹320', 'Extra butter — ₹30', 'Naan — ₹60']) rows.push((await choose.getByText(label).boundingBox()).y);
    assert.equal(new Set(rows.map(Math.round)).size, 4, `choices share a line: ${rows}`);
    await shot(page, 'screens-restaurant-dish-choice.png');
    await variant.getByLabel('Half — ₹180').check();
    await addons.getByLabel('Naan — ₹60').check();
    await choose.getByRole('button', { name: 'Add', exact: true }).click();
    await page.getByRole('list', { name: 'Ticket' }).getByText('Butter Chicken (Half) + Naan').waitFor();
    const table1Order = page.url().split('/').pop();
    await page.getByText('1 in cart').waitFor();

    // The figures: Table 1 with 3 guests and its KOT sent; Table 2 with 2 guests and 0.333 + 0.333 unsent, shown as 0.67.
    await ok('set_dining_guest_count', { orderId: table1Order, guestCount: 3 });
    await ok('send_dining_kot', { orderId: table1Order, skipPrint: true });
    const table2 = await ok('get_or_open_dining_order', { tableId: tables.find((t) => t.name === 'Table 2').id });
    await ok('set_dining_guest_count', { orderId: table2.id, guestCount: 2 });
    const soda = dishes.find((d) => d.name === 'Fresh Lime Soda'), naan = dishes.find((d) => d.name === 'Garlic Naan');
    const line = (d, n) => ({ id: '', item_id: d.id, item_name: d.name, variant_id: null, variant_name: null, addons_json: null,
      quantity: 0.333, unit: 'PCS', price: d.sale_price, gst_rate: d.gst_rate, kot_sent: false, voided: false, sort_order: n });
    await ok('save_dining_order_lines', { orderId: table2.id, lines: [line(soda, 0), line(naan, 1)], notes: null });
    await nav.getByRole('link', { name: 'Dashboard' }).click();
    await page.getByRole('heading', { name: 'Floor pulse' }).waitFor();
    const figure = (label) => page.locator('.dash-figure', { hasText: label }).locator('strong');
    await page.getByText('0.67 to send · 1 in kitchen').waitFor();
    assert.deepEqual(
      [await figure('Open tables').textContent(), await figure('Covers').textContent(), await figure('Bills today').textContent(),
        await figure('Unsent KOT').textContent()],
      ['2', '5', '₹0.00', '0.67']);
    await shot(page, 'screens-restaurant-dashboard-figures.png');

    // A parcel: the name's answer comes late, after the phone was typed; the phone stays and is stored too.
    await nav.getByRole('link', { name: 'Floor' }).click();
    await page.getByRole('button', { name: 'Parcel', exact: true }).click();
    await page.getByLabel('Phone').waitFor();
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let first = true;
    await page.route('**/api/invoke/set_dining_customer', async (route) => {
      if (first) {
        first = false;
        await held;
      }
      await route.continue();
    });
    const phoneStored = page.waitForResponse((r) => r.url().endsWith('/set_dining_customer') &&
      r.request().postDataJSON().customerPhone === '9876543210');
    await page.getByLabel('Customer name').fill('Asha');
    await page.getByLabel('Phone').click();
    await page.getByLabel('Phone').fill('9876543210');
    await page.getByRole('heading', { name: 'Ticket' }).click();
    release();
    await phoneStored;
    const parcelId = page.url().split('/').pop();
    await page.waitForFunction(() => document.querySelector('input[placeholder="Phone (optional)"]')?.value === '9876543210');
    const parcel = await ok('get_dining_order', { orderId: parcelId });
    assert.deepEqual([parcel.customer_name, parcel.customer_phone], ['Asha', '9876543210']);
    await page.unroute('**/api/invoke/set_dining_customer');

    // Table 1 is paid; its bill's PDF cannot be written, and the floor says so.
    await page.route('**/api/invoke/print_invoice_silent', (route) => route.fulfill({ status: 200, contentType: 'application/json',
      body: JSON.stringify({ ok: { printed: false, message: 'No printer set up', suggested_filename: null } }) }));
    await page.route('**/api/shell/dialog_save', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: '/nowhere/bill.pdf' }) }));
    await page.route('**/api/invoke/save_invoice_pdf_to', (route) => route.fulfill({ status: 200, contentType: 'application/json',
      body: JSON.stringify({ err: 'io error: the PDF could not be written' }) }));
    await page.goto(new URL(`/app/restaurant/ticket/${table1Order}`, server.origin).href);
    await page.getByRole('heading', { name: 'Table 1' }).waitFor();
    await page.getByRole('button', { name: 'Pay', exact: true }).click();
    await page.getByRole('dialog', { name: 'Payment' }).getByRole('button', { name: 'Finalize payment' }).click();
    await page.waitForURL(/\/app\/restaurant$/);
    const [sale] = await ok('list_invoices', { docType: 'sale', search: null });
    await page.getByRole('status').filter({ hasText: `Paid · ${sale.invoice_number}` }).waitFor();
    await page.getByRole('alert').filter({ hasText: 'Print failed: io error: the PDF could not be written' }).waitFor();
    await shot(page, 'screens-restaurant-paid-print-failed.png');
    const unexpected = page.problems.filter((p) => !/status of 500|PDF could not be written/.test(p));
    assert.deepEqual(unexpected, [], 'no picture or page failed to load');
  } finally {
    await runCleanup(cleanup);
  }
});
