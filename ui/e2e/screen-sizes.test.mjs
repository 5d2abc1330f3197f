// Every screen group on the two screens counters run, 1366×768 and 1024×768:
// the main panel never scrolls sideways, row buttons and header buttons are
// whole, each screen's main action is in view; the POS keeps its totals and
// "Pay" in view with three lines in the cart, the order ticket stays in view
// after a dish of the last row, a production order lists each component once
// after "Issue materials", and the pickers show grouped money. A screenshot of
// every screen at both sizes is kept.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, runCleanup, screenshotPath, startShop, waitForToast } from './harness.mjs';

const SIZES = [[1366, 768], [1024, 768]];

// The page of a test, for a screenshot when it fails.
const pages = new WeakMap();
const pageOf = (cleanup) => pages.get(cleanup);
const shop = async (cleanup, details) => {
  const started = await startShop(cleanup, details);
  pages.set(cleanup, started.page);
  started.page.failName = details.type;
  return started;
};

const ok = async (server, name, args) => {
  const answer = await invoke(server, name, args);
  assert.ok(!('err' in answer), `${name}: ${JSON.stringify(answer)}`);
  return answer.ok;
};

/**
 * What is wrong with the screen as laid out now: sideways overflow of the
 * main panel or of a table, buttons cut or outside the panel, and `primary`
 * (a locator) outside the window.
 */
async function layoutFaults(page, primary) {
  const faults = await page.evaluate(() => {
    const out = [];
    const main = document.querySelector('.app-main');
    if (!main) return ['no main panel'];
    if (main.scrollWidth > main.clientWidth + 1) out.push(`main panel overflows: ${main.scrollWidth} > ${main.clientWidth}`);
    const panel = main.getBoundingClientRect();
    const visible = (el) => {
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
    };
    for (const wrap of main.querySelectorAll('.table-wrap')) {
      if (visible(wrap) && wrap.scrollWidth > wrap.clientWidth + 1) out.push(`a table overflows: ${wrap.scrollWidth} > ${wrap.clientWidth}`);
    }
    for (const btn of main.querySelectorAll('.btn')) {
      if (!visible(btn) || btn.closest('.modal-backdrop')) continue;
      const r = btn.getBoundingClientRect();
      const name = (btn.getAttribute('aria-label') || btn.textContent || '').trim();
      if (btn.scrollWidth > btn.clientWidth + 1) out.push(`button "${name}" is cut`);
      if (r.left < panel.left - 1 || r.right > panel.right + 1) out.push(`button "${name}" is outside the panel`);
      const wrap = btn.closest('.table-wrap');
      if (wrap) {
        const w = wrap.getBoundingClientRect();
        if (r.left < w.left - 1 || r.right > w.right + 1) out.push(`row button "${name}" is clipped by its table`);
      }
    }
    // The header's buttons stand on one line, each on one line.
    const tops = new Set();
    for (const btn of main.querySelectorAll('.page-actions .btn')) {
      if (!visible(btn)) continue;
      if (btn.getBoundingClientRect().height > 40) out.push(`header button "${btn.textContent.trim()}" wraps`);
      tops.add(Math.round(btn.getBoundingClientRect().top));
    }
    if (tops.size > 1) out.push('the header buttons take two lines');
    // Text boxes and drop-downs side by side line up: one height for all.
    const heights = new Set();
    for (const box of main.querySelectorAll('input.input, select.input')) {
      if (visible(box)) heights.add(Math.round(box.getBoundingClientRect().height));
    }
    if (heights.size > 1) out.push(`form controls of heights ${[...heights].join(', ')}`);
    return out;
  });
  if (primary) {
    const box = await primary.boundingBox();
    const view = page.viewportSize();
    if (!box) faults.push('the main action is not shown');
    else if (box.x < 0 || box.y < 0 || box.x + box.width > view.width + 1 || box.y + box.height > view.height + 1) {
      faults.push(`the main action is outside the window: ${JSON.stringify(box)}`);
    }
  }
  return faults;
}

/** Lays the screen out at both sizes; each must be fault-free (`check` adds its own checks). */
async function atBothSizes(page, name, { primary, check } = {}) {
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await page.screenshot({ path: screenshotPath(`sizes-${name}-${width}.png`) });
    const faults = await layoutFaults(page, primary?.());
    assert.deepEqual(faults, [], `${name} at ${width}×${height}`);
    if (check) await check(width, height);
  }
}

async function inView(page, locator, what) {
  const box = await locator.boundingBox();
  const view = page.viewportSize();
  assert.ok(box, `${what} is not shown`);
  assert.ok(box.y >= 0 && box.y + box.height <= view.height + 1 && box.x >= 0 && box.x + box.width <= view.width + 1,
    `${what} is outside the ${view.width}×${view.height} window: ${JSON.stringify(box)}`);
}

test('a retail shop\'s screens fit both counter screens', async () => {
  const cleanup = [];
  try {
    const { server, page } = await shop(cleanup, { email: 'owner@fit-store.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Fit Store' });
    const nav = page.getByRole('navigation', { name: 'Main' });
    await page.getByRole('button', { name: 'Seed sample data' }).click();
    await page.getByText('1 invoice on file').waitFor();
    await ok(server, 'save_item', { item: { name: 'Steel Almirah with Locker and Mirror, Double Door', item_type: 'product', sale_price: 125000, purchase_price: 90000, gst_rate: 18, opening_stock: 5, sku: 'ALM-2D', barcode: '8901234567890', wholesale_price: 118000, wholesale_min_qty: 2 } });
    await ok(server, 'save_item', { item: { name: 'Ball pen', item_type: 'product', sale_price: 12.5, purchase_price: 8, gst_rate: 12, opening_stock: 200 } });
    await page.reload();
    await nav.waitFor();

    await atBothSizes(page, 'dashboard', { primary: () => page.getByRole('link', { name: 'Open POS' }) });

    await nav.getByRole('link', { name: 'Inventory' }).click();
    await page.getByRole('button', { name: 'Delete Ball pen', exact: true }).waitFor();
    await atBothSizes(page, 'inventory', { primary: () => page.getByRole('button', { name: 'Add item' }) });

    await nav.getByRole('link', { name: 'Parties' }).click();
    await page.getByRole('button', { name: 'Add party' }).waitFor();
    await atBothSizes(page, 'parties', { primary: () => page.getByRole('button', { name: 'Add party' }) });

    // The POS with three lines: the totals and Pay stay in view, paise everywhere.
    await nav.getByRole('link', { name: 'POS' }).click();
    const tiles = page.getByRole('list', { name: 'Items' });
    await tiles.getByRole('button', { name: /Steel Almirah/ }).click();
    await tiles.getByRole('button', { name: /Ball pen/ }).click();
    await tiles.getByRole('button').and(page.locator(':enabled')).first().click();
    await page.getByRole('heading', { name: /Cart \(3\)/ }).waitFor();
    assert.match(await tiles.getByRole('button', { name: /Steel Almirah/ }).textContent(), /₹1,25,000\.00/);
    const totals = page.getByRole('list', { name: 'Totals' }).or(page.locator('dl[aria-label="Totals"]'));
    const check = async () => {
      await inView(page, page.getByRole('button', { name: 'Pay', exact: true }), 'Pay');
      await inView(page, totals.locator('.totals-grand'), 'the total');
      const figures = await totals.locator('dd').allTextContents();
      for (const f of figures) assert.match(f, /^₹[\d,]+\.\d\d$/, `a POS figure: ${f}`);
      await inView(page, page.getByLabel('Discount % Ball pen', { exact: true }), 'the line discount box');
    };
    await atBothSizes(page, 'pos', { primary: () => page.getByRole('button', { name: 'Pay', exact: true }), check });
    assert.equal(await page.getByText('Disc %').count(), 3);
    // The smallest window the shell allows.
    await page.setViewportSize({ width: 1024, height: 680 });
    await check();

    // The sale form: money in the item picker as everywhere else.
    await nav.getByRole('link', { name: 'Sale', exact: true }).click();
    await page.getByRole('dialog', { name: 'Leave without saving?' }).getByRole('button', { name: 'Leave' }).click();
    const picker = page.getByLabel('Add item');
    await picker.locator('option', { hasText: 'Steel Almirah' }).waitFor({ state: 'attached' });
    const choices = await picker.locator('option').allTextContents();
    assert.ok(choices.includes('Steel Almirah with Locker and Mirror, Double Door (PCS) — ₹1,25,000.00'), JSON.stringify(choices));
    assert.ok(choices.includes('Ball pen (PCS) — ₹12.50'), JSON.stringify(choices));
    await picker.selectOption({ label: 'Ball pen (PCS) — ₹12.50' });
    await page.getByLabel('Quantity 1').waitFor();
    await atBothSizes(page, 'sale-form', {
      check: async () => {
        const save = page.getByRole('button', { name: 'Save', exact: true });
        await save.scrollIntoViewIfNeeded();
        await inView(page, save, 'Save');
        const grand = await page.locator('dl[aria-label="Totals"] .totals-grand').textContent();
        assert.match(grand, /^₹[\d,]+\.\d\d$/);
      },
    });

    await page.goto(new URL('/app/purchases', server.origin).href);
    await page.getByRole('button', { name: 'New purchase' }).waitFor();
    await atBothSizes(page, 'purchases', { primary: () => page.getByRole('button', { name: 'New purchase' }) });
    await nav.getByRole('link', { name: 'Payments' }).click();
    await page.getByRole('heading', { name: 'Payments' }).waitFor();
    await atBothSizes(page, 'payments');

    await nav.getByRole('link', { name: 'Reports' }).click();
    await page.getByRole('tab', { name: 'Sales' }).waitFor();
    await atBothSizes(page, 'reports');

    await nav.getByRole('link', { name: 'Settings' }).click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    await atBothSizes(page, 'settings');
    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } catch (e) {
    await pageOf(cleanup)?.screenshot({ path: screenshotPath(`sizes-failed-${pageOf(cleanup).failName}.png`) }).catch(() => undefined);
    throw e;
  } finally {
    await runCleanup(cleanup);
  }
});

test('a restaurant\'s floor, order ticket and raw stock fit both counter screens', async () => {
  const cleanup = [];
  try {
    const { server, page } = await shop(cleanup, { email: 'owner@fit-dhaba.in', password: 'counter-2024', label: 'Restaurant', type: 'restaurant', name: 'Fit Dhaba' });
    const nav = page.getByRole('navigation', { name: 'Main' });
    await nav.waitFor();
    await ok(server, 'seed_restaurant_menu', {});
    const chicken = await ok(server, 'save_item', { item: { name: 'Kadai Paneer', item_type: 'product', item_kind: 'dish', sale_price: 280, gst_rate: 5, purchase_price: 0, allow_negative_stock: true } });
    for (const [name, price] of [['Half', 180], ['Full', 320]]) {
      await ok(server, 'save_item_variant', { id: null, itemId: chicken.id, name, price, sortOrder: null, size: null, colour: null, barcode: null, sku: null, stockQty: null });
    }
    await ok(server, 'save_item_addon', { id: null, itemId: chicken.id, name: 'Extra butter', price: 30, sortOrder: null });
    const { floors } = await ok(server, 'save_dining_floor', { id: null, name: 'Ground Floor', sortOrder: null });
    for (const n of [1, 2, 3, 4, 5, 6]) await ok(server, 'save_dining_table', { id: null, name: `Table ${n}`, floorId: floors[0].id, sortOrder: null });

    await nav.getByRole('link', { name: 'Floor' }).click();
    await page.getByRole('button', { name: 'Table 1', exact: true }).waitFor();
    await atBothSizes(page, 'restaurant-floor');

    await page.getByRole('button', { name: 'Table 1', exact: true }).click();
    await page.waitForURL('**/app/restaurant/ticket/**');
    const dishes = page.getByRole('list', { name: 'Dishes' });
    const ticket = page.locator('.order-ticket');
    await dishes.getByRole('button').first().waitFor();
    // A dish with a choice says so on its tile.
    await dishes.getByRole('button', { name: /Kadai Paneer/ }).locator('.dish-choices').getByText(/^(Half \/ Full|Full \/ Half) · add-ons$/).waitFor();
    await atBothSizes(page, 'restaurant-order', {
      check: async () => {
        // A dish of the last row, tapped: the ticket and its total stay where they were.
        const before = await ticket.boundingBox();
        const tiles = dishes.getByRole('button');
        const tops = [];
        for (let i = 0; i < await tiles.count(); i++) tops.push((await tiles.nth(i).boundingBox()).y);
        const lastRow = tops.map((y, i) => [y, i]).filter(([y]) => y === Math.max(...tops)).map(([, i]) => i);
        let pick = lastRow[lastRow.length - 1];
        for (const i of lastRow) if (await tiles.nth(i).locator('.dish-choices').count() === 0) pick = i;
        const last = tiles.nth(pick);
        const name = (await last.locator('.dish-name').textContent()).trim();
        await last.scrollIntoViewIfNeeded();
        await last.click();
        const choose = page.getByRole('dialog', { name });
        if (await last.locator('.dish-choices').count() > 0) {
          await choose.getByRole('radio').first().check().catch(() => undefined);
          await choose.getByRole('button', { name: 'Add', exact: true }).click();
        }
        await page.getByRole('list', { name: 'Ticket' }).getByText(name, { exact: false }).first().waitFor();
        await inView(page, ticket.getByRole('heading', { name: 'Ticket' }), 'the ticket');
        await inView(page, ticket.locator('.totals-grand'), 'the bill amount');
        assert.equal((await ticket.boundingBox()).y, before.y);
        for (const f of await ticket.locator('dl[aria-label="Totals"] dd').allTextContents()) assert.match(f, /^₹[\d,]+\.\d\d$/);
      },
    });
    await page.screenshot({ path: screenshotPath('sizes-restaurant-order-tapped.png') });

    // The kitchen list words a line as the ticket does, its add-on too.
    await dishes.getByRole('button', { name: /Kadai Paneer/ }).click();
    const choose = page.getByRole('dialog', { name: 'Kadai Paneer' });
    await choose.getByLabel('Half — ₹180.00').check();
    await choose.getByLabel('Extra butter — ₹30.00').check();
    await choose.getByRole('button', { name: 'Add', exact: true }).click();
    await page.getByRole('list', { name: 'Ticket' }).getByText('Kadai Paneer (Half) + Extra butter').waitFor();
    await page.getByRole('button', { name: 'Send KOT' }).click();
    await page.getByRole('dialog', { name: 'Please confirm' }).getByRole('button', { name: 'Yes' }).click();
    await page.getByText('KOT sent', { exact: true }).waitFor();
    await nav.getByRole('link', { name: 'Dashboard' }).click();
    await page.getByText('1× Kadai Paneer (Half) + Extra butter', { exact: true }).waitFor();
    await atBothSizes(page, 'restaurant-dashboard');

    await nav.getByRole('link', { name: 'Raw stock' }).click();
    // An empty raw stock offers its sample beside "Add ingredient", both on one line.
    await page.locator('.page-actions').getByRole('button', { name: 'Load sample ingredients' }).waitFor();
    await atBothSizes(page, 'raw-stock', { primary: () => page.getByRole('button', { name: 'Add ingredient' }) });

    // A message shown over the dish dialog keeps clear of its buttons.
    await nav.getByRole('link', { name: 'Menu' }).click();
    await page.locator('.menu-card', { hasText: 'Kadai Paneer' }).click();
    const editor = page.getByRole('dialog', { name: 'Edit dish' });
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await editor.getByRole('button', { name: 'Save', exact: true }).click();
      await waitForToast(page, 'success', 'Saved');
      await page.screenshot({ path: screenshotPath(`sizes-dish-dialog-${width}.png`) });
      const toast = await page.locator('.toast-success').boundingBox();
      for (const name of ['Save', 'Cancel']) {
        const btn = await editor.getByRole('button', { name, exact: true }).boundingBox();
        if (!btn) continue;
        const apart = toast.x + toast.width <= btn.x || btn.x + btn.width <= toast.x || toast.y + toast.height <= btn.y || btn.y + btn.height <= toast.y;
        assert.ok(apart, `the message covers ${name} at ${width}×${height}`);
      }
    }
    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } catch (e) {
    await pageOf(cleanup)?.screenshot({ path: screenshotPath(`sizes-failed-${pageOf(cleanup).failName}.png`) }).catch(() => undefined);
    throw e;
  } finally {
    await runCleanup(cleanup);
  }
});

test('a production order fits both counter screens and lists each component once after issue', async () => {
  const cleanup = [];
  try {
    const { page } = await shop(cleanup, { email: 'owner@fit-works.in', password: 'counter-2024', label: 'Manufacturing', type: 'manufacturing', name: 'Fit Works' });
    const nav = page.getByRole('navigation', { name: 'Main' });
    await page.getByRole('button', { name: 'Seed sample data' }).click();
    await page.getByText('2 invoices · 1 open MO').waitFor();
    await atBothSizes(page, 'manufacturing-dashboard');

    await nav.getByRole('link', { name: 'Production' }).click();
    await page.getByRole('button', { name: 'New MO' }).click();
    const mo = page.getByRole('dialog', { name: 'New production order' });
    await mo.getByLabel('Finished good').selectOption({ label: 'Storage Cabinet (CAB-STD)' });
    await mo.getByRole('button', { name: 'Create' }).click();
    await page.getByText('Production order created').waitFor();
    await atBothSizes(page, 'production', { primary: () => page.getByRole('button', { name: 'New MO' }) });
    await page.getByRole('cell', { name: 'MO-0002' }).click();
    const order = page.getByRole('dialog', { name: 'MO-0002' });
    const components = order.locator('h3:text-is("Components") + ul > li');
    const before = await components.allTextContents();
    assert.ok(before.length > 0);
    await order.getByRole('button', { name: 'Issue materials' }).click();
    await page.getByRole('dialog', { name: 'Please confirm' }).getByRole('button', { name: 'Yes' }).click();
    await waitForToast(page, 'success', 'MO-0002 materials issued');
    await order.getByText('M6 Fastener Pack — 1.00 / 1.00 issued').waitFor();
    const after = await components.allTextContents();
    const names = after.map((t) => t.split(' — ')[0]);
    assert.equal(new Set(names).size, names.length, `each component once: ${JSON.stringify(after)}`);
    assert.equal(after.length, before.length, JSON.stringify({ before, after }));
    for (const line of after) assert.match(line, / — ([\d.]+) \/ \1 issued/);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.screenshot({ path: screenshotPath(`sizes-production-order-${width}.png`) });
      await inView(page, order.getByRole('button', { name: 'Receive FG' }), 'Receive FG');
      await inView(page, order.getByRole('button', { name: 'Close' }), 'Close');
    }
  } catch (e) {
    await pageOf(cleanup)?.screenshot({ path: screenshotPath(`sizes-failed-${pageOf(cleanup).failName}.png`) }).catch(() => undefined);
    throw e;
  } finally {
    await runCleanup(cleanup);
  }
});
