// Inventory, parties and payments in a real browser: a duplicate item is
// refused, a clothing item gets a size × colour matrix, a party added here
// is offered on the sale form, and a receipt is spread over two invoices.
// A full-page screenshot of every screen is kept.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { test } from 'node:test';
import { invoke, openBrowser, runCleanup, screenshotPath, startLedgora, startPortal, waitForToast } from './harness.mjs';

const PASSWORD = 'counter-2024';

/** A product database on 127.0.0.1 that knows one code; resolves with its address. */
async function startProductDb(cleanup) {
  const server = createServer((req, res) => {
    const known = req.url.startsWith('/api/v2/product/8901719104046.json');
    res.writeHead(known ? 200 : 404, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(known
      ? { status: 1, product: { product_name: 'Glucose Biscuits', brands: 'Parle, Parle Products', quantity: '500 g', categories: 'en:Biscuits, en:Snacks' } }
      : { status: 0 }));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  cleanup.push(() => new Promise((resolve) => server.close(resolve)));
  return `http://127.0.0.1:${server.address().port}`;
}

async function openFreshShop(page, server, { email, type, label, name }) {
  await page.goto(server.launchUrl);
  await page.getByRole('button', { name: 'Server', exact: true }).click();
  await page.waitForURL('**/sign-in');
  await page.getByRole('button', { name: 'Server', exact: true }).click();
  await page.getByLabel('Email', { exact: true }).fill(email);
  await page.getByLabel('Password', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.waitForURL('**/business-type');
  await page.getByRole('button', { name: label, exact: true }).click();
  await page.getByRole('button', { name: `Create ${type} company` }).click();
  await page.getByLabel('Business name', { exact: true }).fill(name);
  await page.getByRole('button', { name: 'Create & open' }).click();
  await page.waitForURL('**/app/dashboard');
  await page.getByRole('heading', { name: 'Dashboard' }).waitFor();
}

const shot = (page, name) => page.screenshot({ path: screenshotPath(name), fullPage: true });
const nav = (page, name) => page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name, exact: true }).click();
// The editor's read-only stock box, once it shows the variants' sum.
const stockShows = (page, value) =>
  page.waitForFunction((v) => document.querySelector('input[name="item-stock"]')?.value === v, value);
const ok = (answer) => {
  assert.ok(!answer.err, JSON.stringify(answer));
  return answer.ok;
};

test('a retail shop: items, a party on the sale form, and a receipt over two invoices', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);
    await openFreshShop(page, server, { email: 'owner@stationery.in', type: 'retail', label: 'Retail', name: 'Pen Corner' });

    // Inventory: a Pen in PCS, then a second Pen in PCS is refused by the page.
    await nav(page, 'Inventory');
    await page.getByRole('heading', { name: 'Inventory' }).waitFor();
    await page.getByText('Items and stock · Retail shop').waitFor();
    await page.getByText('No items yet').waitFor();
    const addPen = async () => {
      await page.getByRole('button', { name: 'Add item' }).click();
      await page.getByRole('dialog', { name: 'Add item' }).getByRole('button', { name: 'Manual entry' }).click();
      const editor = page.getByRole('dialog', { name: 'New item' });
      await editor.getByLabel('Name', { exact: true }).fill('Pen');
      await editor.getByLabel('Unit', { exact: true }).selectOption({ label: 'Piece (PCS)' });
      await editor.getByLabel('Sale price', { exact: true }).fill('10');
      await editor.getByLabel('Opening stock', { exact: true }).fill('40');
      return editor;
    };
    let editor = await addPen();
    await shot(page, 'screens-item-editor.png');
    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await editor.waitFor({ state: 'detached' });
    const penRow = page.getByRole('row').filter({ hasText: 'Pen' });
    await penRow.getByRole('cell', { name: '40', exact: true }).waitFor();
    editor = await addPen();
    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await waitForToast(page, 'error',
      'An item named "Pen" already exists with unit PCS. Use a different name or unit.', { exact: true });
    assert.ok(await editor.isVisible(), 'the editor stays open with the input');
    assert.equal(await editor.getByLabel('Name', { exact: true }).inputValue(), 'Pen');
    // The same name in another unit is accepted.
    await editor.getByLabel('Unit', { exact: true }).selectOption({ label: 'Box (BOX)' });
    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await editor.waitFor({ state: 'detached' });
    assert.equal(await page.getByRole('row').filter({ hasText: 'Pen' }).count(), 2);
    const items = ok(await invoke(server, 'list_items', { search: 'Pen', itemKind: null }));
    assert.equal(items.length, 2);

    // An edited item holds the way back until the user says to leave.
    await page.getByRole('row').filter({ hasText: 'BOX' }).getByRole('button', { name: 'Edit Pen' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit item' });
    await edit.getByLabel('Name', { exact: true }).fill('Pen box');
    await page.goBack();
    const ask = page.getByRole('dialog', { name: 'Leave without saving?' });
    await ask.getByText("Item details are not saved yet. Leave and you'll lose your changes.").waitFor();
    await ask.getByRole('button', { name: 'Stay' }).click();
    assert.equal(new URL(page.url()).pathname, '/app/items');
    assert.equal(await edit.getByLabel('Name', { exact: true }).inputValue(), 'Pen box');
    await edit.getByRole('button', { name: 'Cancel' }).click();

    // A restock of the PCS pen.
    await page.getByRole('row').filter({ hasText: 'PCS' }).getByRole('button', { name: 'Restock Pen' }).click();
    const restock = page.getByRole('dialog', { name: 'Restock — Pen (PCS)' });
    await restock.getByText('Current: 40 PCS').waitFor();
    await restock.getByLabel('Qty to add (+ / −)', { exact: true }).fill('-3');
    await restock.getByRole('button', { name: 'Apply' }).click();
    await restock.waitFor({ state: 'detached' });
    await page.getByRole('row').filter({ hasText: 'PCS' }).getByRole('cell', { name: '37', exact: true }).waitFor();
    await shot(page, 'screens-inventory.png');

    // Barcode entry: a code a product database lists fills the name and unit; an unlisted one only the code.
    const productDb = await startProductDb(cleanup);
    ok(await invoke(server, 'set_setting', { key: 'barcode.off_base_url', value: productDb }));
    ok(await invoke(server, 'set_setting', { key: 'barcode.upcitemdb_base_url', value: productDb }));
    const scanCode = async (code) => {
      await page.getByRole('button', { name: 'Add item' }).click();
      await page.getByRole('dialog', { name: 'Add item' }).getByRole('button', { name: 'Barcode entry' }).click();
      const scan = page.getByRole('dialog', { name: 'Scan barcode' });
      await scan.getByLabel('Barcode', { exact: true }).fill(code);
      await scan.getByRole('button', { name: 'Look up' }).click();
      await scan.waitFor({ state: 'detached' });
      return page.getByRole('dialog', { name: 'New item' });
    };
    editor = await scanCode('8901719104046');
    await waitForToast(page, 'success',
      'Autofilled from Open Food Facts — 500 g · Biscuits. Set your prices before saving.', { exact: true });
    assert.equal(await editor.getByLabel('Name', { exact: true }).inputValue(), 'Parle Glucose Biscuits');
    assert.equal(await editor.getByLabel('Barcode', { exact: true }).inputValue(), '8901719104046');
    assert.equal(await editor.getByLabel('Unit', { exact: true }).locator('option:checked').textContent(), 'Gram (G)');
    await shot(page, 'screens-barcode-autofill.png');
    await editor.getByRole('button', { name: 'Cancel' }).click();
    editor = await scanCode('8901063010017');
    await waitForToast(page, 'success', / — barcode filled in, add the rest yourself\.$/);
    assert.equal(await editor.getByLabel('Name', { exact: true }).inputValue(), '');
    assert.equal(await editor.getByLabel('Barcode', { exact: true }).inputValue(), '8901063010017');
    await editor.getByRole('button', { name: 'Back' }).click();
    await page.getByRole('dialog', { name: 'Add item' }).getByRole('button', { name: 'Close' }).click();

    // Parties: a customer with a GSTIN typed in lower case.
    await nav(page, 'Parties');
    await page.getByRole('heading', { name: 'Parties' }).waitFor();
    await page.getByText('No parties yet').waitFor();
    await page.getByRole('button', { name: 'Add party' }).click();
    const partyDialog = page.getByRole('dialog', { name: 'New party' });
    await partyDialog.getByLabel('Name', { exact: true }).fill('Asha Traders');
    await partyDialog.getByLabel('GSTIN', { exact: true }).pressSequentially('29abcde1234f1z5x');
    assert.equal(await partyDialog.getByLabel('GSTIN', { exact: true }).inputValue(), '29ABCDE1234F1Z5');
    await partyDialog.getByLabel('Credit limit', { exact: true }).fill('5000');
    // The form is longer than the dialog: its body scrolls, its buttons stay in view.
    for (const name of ['Save', 'Cancel']) {
      const box = await partyDialog.getByRole('button', { name, exact: true }).boundingBox();
      assert.ok(box && box.y >= 0 && box.y + box.height <= page.viewportSize().height, `${name} is out of view: ${JSON.stringify(box)}`);
    }
    await shot(page, 'screens-party-editor.png');
    await partyDialog.getByRole('button', { name: 'Save', exact: true }).click();
    await partyDialog.waitFor({ state: 'detached' });
    const partyRow = page.getByRole('row').filter({ hasText: 'Asha Traders' });
    await partyRow.getByRole('cell', { name: '29ABCDE1234F1Z5' }).waitFor();
    await partyRow.getByRole('cell', { name: '5,000' }).waitFor();
    await shot(page, 'screens-parties.png');
    // The filter and the search go to the back end.
    await page.getByLabel('Party type', { exact: true }).selectOption('supplier');
    await page.getByText('No parties yet').waitFor();
    await page.getByLabel('Party type', { exact: true }).selectOption('customer');
    await partyRow.waitFor();
    await page.getByLabel('Search parties', { exact: true }).fill('29abcde');
    await partyRow.waitFor();
    await page.getByLabel('Search parties', { exact: true }).fill('nobody');
    await page.getByText('No parties yet').waitFor();
    await page.getByLabel('Search parties', { exact: true }).fill('');
    await partyRow.waitFor();
    const [asha] = ok(await invoke(server, 'list_parties', { partyType: null, search: 'Asha', limit: 10 }));
    assert.equal(asha.gstin, '29ABCDE1234F1Z5');

    // The party is offered on the sale form.
    await nav(page, 'Sale');
    await page.getByRole('heading', { name: 'New sale' }).waitFor();
    await page.locator('select', { has: page.locator('option', { hasText: 'Asha Traders' }) }).first().waitFor({ state: 'attached' });
    const partyChoice = page.getByRole('combobox', { name: /^Party/ });
    await partyChoice.selectOption({ label: 'Asha Traders' });
    assert.equal(await partyChoice.inputValue(), asha.id);
    await partyChoice.selectOption({ index: 0 });

    // Two credit sales to Asha: 600 and 700.
    const sale = async (price) => ok(await invoke(server, 'save_invoice', {
      input: {
        doc_type: 'sale', party_id: asha.id, party_name: asha.name, invoice_date: '2026-04-01', is_inter_state: false,
        paid_amount: 0, lines: [{ item_id: null, item_name: 'Service', hsn_sac: null, quantity: 1, unit: 'PCS', price,
          discount_pct: 0, gst_rate: 0, cost_price: 0 }],
      },
    }));
    const first = await sale(600);
    const second = await sale(700);

    // Payments: 1,000 received and spread over both, oldest first.
    await nav(page, 'Payments');
    await page.getByRole('heading', { name: 'Payments' }).waitFor();
    await page.getByText('No payments').waitFor();
    await page.getByRole('button', { name: 'Record payment' }).click();
    const pay = page.getByRole('dialog', { name: 'Record payment' });
    await pay.getByLabel('Party', { exact: true }).selectOption({ label: 'Asha Traders' });
    await pay.getByRole('heading', { name: 'Allocate to sales' }).waitFor();
    await pay.getByLabel(`Apply to ${first.invoice_number}`, { exact: true }).waitFor();
    await pay.getByText('Or allocate below to specific invoices').waitFor();
    await pay.getByLabel('Amount', { exact: true }).fill('1000');
    await pay.getByRole('button', { name: 'Auto allocate' }).click();
    const applied = async () => [
      await pay.getByLabel(`Apply to ${first.invoice_number}`, { exact: true }).inputValue(),
      await pay.getByLabel(`Apply to ${second.invoice_number}`, { exact: true }).inputValue(),
    ];
    assert.deepEqual(await applied(), ['600', '400']);
    await pay.getByText('Allocated 1,000.00 across 2 invoices').waitFor();
    await pay.getByText('Matches invoice allocations').waitFor();
    await pay.getByLabel('Reference', { exact: true }).fill('UTR-7781');
    await shot(page, 'screens-payment-dialog.png');
    await pay.getByRole('button', { name: 'Save', exact: true }).click();
    await waitForToast(page, 'success', 'Payment saved · applied to 2 invoices', { exact: true });
    await pay.waitFor({ state: 'detached' });
    const payRow = page.getByRole('row').filter({ hasText: 'Asha Traders' });
    await payRow.getByRole('cell', { name: '1,000' }).waitFor();
    await payRow.getByRole('cell', { name: 'UTR-7781' }).waitFor();
    await payRow.getByRole('button', { name: 'Show details' }).click();
    await page.getByRole('heading', { name: /^Payments for |^Payment details$/ }).waitFor();
    await shot(page, 'screens-payments.png');
    const invoices = ok(await invoke(server, 'list_invoices', { docType: 'sale', search: null }));
    const balance = (id) => invoices.find((i) => i.id === id).balance_amount;
    assert.equal(balance(first.id), 0);
    assert.equal(balance(second.id), 300);

    // An on-account receipt with no party and no amount is refused by the page.
    await page.getByRole('button', { name: 'Record payment' }).click();
    await pay.getByRole('button', { name: 'Save', exact: true }).click();
    await waitForToast(page, 'error', 'Enter an amount or allocate to invoices');
    await pay.getByRole('button', { name: 'Cancel' }).click();

    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});

test('a clothing shop: a 2 × 3 matrix of variants and pasted rows', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);
    await openFreshShop(page, server, { email: 'owner@kurta-house.in', type: 'clothing', label: 'Clothing', name: 'Kurta House' });

    await page.goto(new URL('/app/items', server.origin).href);
    await page.getByRole('heading', { name: 'Inventory' }).waitFor();
    await page.getByText('Each item can have size/colour variants with their own stock').waitFor();
    await page.getByText('No items yet — add one or load sample items with variants').waitFor();
    await shot(page, 'screens-inventory-clothing-empty.png');
    await page.getByRole('button', { name: 'Load sample items' }).first().click();
    await waitForToast(page, 'success', /^Added 3 sample items with size\/colour variants$/);
    await page.getByRole('row').filter({ hasText: 'Cotton Kurta' }).waitFor();
    await page.getByRole('button', { name: 'Add item' }).click();
    await page.getByRole('dialog', { name: 'Add item' }).getByRole('button', { name: 'Manual entry' }).click();
    const editor = page.getByRole('dialog', { name: 'New item' });
    await editor.getByText('Save the item first (name, price, GST).', { exact: false }).waitFor();
    await editor.getByLabel('Name', { exact: true }).fill('Linen Shirt');
    await editor.getByLabel('Sale price', { exact: true }).fill('799');
    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await waitForToast(page, 'success', 'Saved — add size/colour variants below');
    const saved = page.getByRole('dialog', { name: 'Edit item' });
    await saved.getByText('No variants yet').waitFor();
    await saved.getByLabel('Sizes', { exact: true }).fill('M, L');
    await saved.getByLabel('Colours', { exact: true }).fill('Red; Blue, Green');
    await saved.getByLabel('Opening stock each', { exact: true }).fill('2');
    await saved.getByRole('button', { name: 'Generate rows' }).click();
    await waitForToast(page, 'success', 'Added 6 variants', { exact: true });
    const variantList = saved.getByRole('region', { name: 'Size / colour variants' }).getByRole('listitem');
    await page.waitForFunction(() => document.querySelectorAll('section[aria-label="Size / colour variants"] li').length === 6);
    assert.match(await variantList.first().textContent(), /— ₹799\.00 — stock 2/);
    await stockShows(page, '12');
    // A pasted row adds one more; a line of two fields is skipped.
    await saved.getByLabel('Variant rows', { exact: true }).fill('XL,Black,3,8909990001115,849\nS,White');
    await saved.getByRole('button', { name: 'Import rows' }).click();
    await waitForToast(page, 'success', 'Imported 1 variant row(s)');
    await page.waitForFunction(() => document.querySelectorAll('section[aria-label="Size / colour variants"] li').length === 7);
    await stockShows(page, '15');
    await shot(page, 'screens-item-variants.png');
    await saved.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('row').filter({ hasText: 'Linen Shirt' }).getByRole('cell', { name: '15', exact: true }).waitFor();
    await shot(page, 'screens-inventory-clothing.png');

    // A scan of a variant's barcode finds that variant, and restocks it rather than the item.
    await page.getByRole('button', { name: 'Add item' }).click();
    await page.getByRole('dialog', { name: 'Add item' }).getByRole('button', { name: 'Barcode entry' }).click();
    const scan = page.getByRole('dialog', { name: 'Scan barcode' });
    await scan.getByLabel('Barcode', { exact: true }).fill('8909990001115');
    await scan.getByLabel('Barcode', { exact: true }).press('Enter');
    await scan.getByText('Already in your inventory — 3 in this variant').waitFor();
    const hitName = await scan.locator('.scan-hit strong').textContent();
    assert.match(hitName, /^Linen Shirt — /);
    await shot(page, 'screens-barcode-hit.png');
    await scan.getByRole('button', { name: 'Restock' }).click();
    const variantName = hitName.slice('Linen Shirt — '.length);
    const restock = page.getByRole('dialog', { name: `Restock — ${variantName}` });
    await restock.getByText('Current: 3 in this variant').waitFor();
    await restock.getByLabel('Qty to add (+ / −)', { exact: true }).fill('2');
    await restock.getByRole('button', { name: 'Apply' }).click();
    await page.getByRole('row').filter({ hasText: 'Linen Shirt' }).getByRole('cell', { name: '17', exact: true }).waitFor();
    const [shirt] = ok(await invoke(server, 'list_items', { search: 'Linen Shirt', itemKind: null }));
    const variants = ok(await invoke(server, 'list_item_variants', { itemId: shirt.id }));
    assert.equal(variants.length, 7);
    assert.deepEqual(variants.filter((v) => v.size === 'XL').map((v) => [v.colour, v.price, v.stock_qty, v.barcode]), [['Black', 849, 5, '8909990001115']]);

    // A sample item's name again is refused in a clothing shop, whatever the unit.
    await page.getByRole('button', { name: 'Add item' }).click();
    await page.getByRole('dialog', { name: 'Add item' }).getByRole('button', { name: 'Manual entry' }).click();
    await editor.getByLabel('Name', { exact: true }).fill('cotton kurta');
    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await waitForToast(page, 'error', 'An item named "cotton kurta" already exists in inventory.');
    await editor.getByRole('button', { name: 'Cancel' }).click();

    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});

test('a restaurant menu: the sample dishes and a dish with a new category', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);
    await openFreshShop(page, server, { email: 'owner@spice-route.in', type: 'restaurant', label: 'Restaurant', name: 'Spice Route' });
    ok(await invoke(server, 'seed_restaurant_raw_stock'));
    await nav(page, 'Menu');
    await page.getByRole('heading', { name: 'Menu' }).waitFor();
    const dishes = ok(await invoke(server, 'list_items', { search: null, itemKind: 'dish' }));
    if (dishes.length === 0) {
      await page.getByText('No dishes yet. Add a dish, or load a sample menu with photos.').waitFor();
      await page.getByRole('button', { name: 'Load sample menu' }).first().click();
      await waitForToast(page, 'success', /^Added \d+ sample dishes with photos$/);
    }
    await page.locator('.menu-card').first().waitFor();
    await shot(page, 'screens-menu.png');

    await page.getByRole('button', { name: 'Add dish' }).click();
    const editor = page.getByRole('dialog', { name: 'New dish' });
    await editor.getByLabel('Name', { exact: true }).fill('Paneer Tikka');
    await editor.getByLabel('Price', { exact: true }).fill('260');
    await editor.getByRole('button', { name: '+ New category' }).click();
    await editor.getByLabel('New category name', { exact: true }).fill('＋ new Category');
    await editor.getByRole('button', { name: 'Create category' }).click();
    await waitForToast(page, 'error', 'Enter a real category name (e.g. Starters), not “New category”');
    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await waitForToast(page, 'error', 'Create or cancel the new category before saving the dish');
    await editor.getByLabel('New category name', { exact: true }).fill('Tandoor');
    await editor.getByLabel('New category name', { exact: true }).press('Enter');
    await waitForToast(page, 'success', 'Category “Tandoor” created');
    assert.equal(await editor.getByLabel('Category', { exact: true }).locator('option:checked').textContent(), 'Tandoor');
    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await waitForToast(page, 'success', 'Saved — you can add variants and add-ons below');
    const saved = page.getByRole('dialog', { name: 'Edit dish' });
    await saved.getByText('No add-ons').waitFor();
    await saved.getByRole('region', { name: 'Add-ons' }).getByLabel('Name', { exact: true }).fill('Extra mint chutney');
    await saved.getByRole('region', { name: 'Add-ons' }).getByLabel('Price', { exact: true }).fill('20');
    await saved.getByRole('button', { name: 'Add add-on' }).click();
    await saved.getByText('Extra mint chutney — ₹20').waitFor();
    await saved.getByRole('region', { name: 'Variants' }).getByLabel('Name', { exact: true }).fill('Half');
    await saved.getByRole('region', { name: 'Variants' }).getByLabel('Price', { exact: true }).fill('150');
    await saved.getByRole('button', { name: 'Add variant' }).click();
    await saved.getByText('Half — ₹150').waitFor();
    const recipe = saved.getByRole('region', { name: 'Recipe (raw stock)' });
    await recipe.getByRole('button', { name: 'Add ingredient' }).click();
    await waitForToast(page, 'error', 'Pick an ingredient item');
    await recipe.getByLabel('Ingredient', { exact: true }).selectOption({ index: 1 });
    const ingredient = (await recipe.getByLabel('Ingredient', { exact: true }).locator('option:checked').textContent()).replace(/ \(.*\)$/, '');
    await recipe.getByLabel('Qty used', { exact: true }).fill('');
    await recipe.getByRole('button', { name: 'Add ingredient' }).click();
    await waitForToast(page, 'success', 'Ingredient linked to recipe');
    await recipe.getByText(`${ingredient} × 1`, { exact: true }).waitFor();
    await shot(page, 'screens-dish-editor.png');
    await saved.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('tab', { name: 'Tandoor' }).click();
    await page.getByRole('button', { name: 'Paneer Tikka' }).waitFor();
    assert.equal(await page.locator('.menu-card').count(), 1);

    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});
