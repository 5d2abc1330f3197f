// A manufacturer in a real browser: a bill of materials built, a production
// order created, its materials issued and its output received. A full-page
// screenshot of every screen is kept.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, openBrowser, openNewShop, runCleanup, screenshotPath, startLedgora, startPortal } from './harness.mjs';

const shot = (page, name) => page.screenshot({ path: screenshotPath(name), fullPage: true });
const ok = async (server, name, args) => {
  const answer = await invoke(server, name, args);
  assert.ok(!('err' in answer), `${name}: ${JSON.stringify(answer)}`);
  return answer.ok;
};

test('a manufacturer builds a BOM, issues an order and receives its output', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);
    await openNewShop(page, server, { email: 'owner@works.in', password: 'counter-2024', label: 'Manufacturing', type: 'manufacturing', name: 'Shakti Works' });
    const nav = page.getByRole('navigation', { name: 'Main' });
    await nav.waitFor();

    const chair = await ok(server, 'save_item', { item: { name: 'Steel chair', item_type: 'product', item_kind: 'fg', sale_price: 1500, purchase_price: 0, gst_rate: 18 } });
    const pipe = await ok(server, 'save_item', { item: { name: 'Steel pipe', item_type: 'product', item_kind: 'raw', sale_price: 0, purchase_price: 120, gst_rate: 18, opening_stock: 100 } });

    await nav.getByRole('link', { name: 'BOM' }).click();
    await page.getByRole('heading', { name: 'Bill of materials' }).waitFor();
    await page.getByRole('cell', { name: 'Steel chair' }).click();
    await page.getByRole('heading', { name: 'BOM — Steel chair' }).waitFor();
    await page.getByRole('button', { name: 'Add component' }).click();
    const add = page.getByRole('dialog', { name: 'Add BOM component' });
    await add.getByLabel('Component').selectOption(pipe.id);
    await add.getByLabel('Qty per unit').fill('2');
    await add.getByRole('button', { name: 'Add' }).click();
    await page.getByText('Component added to BOM').waitFor();
    await page.getByRole('cell', { name: 'Steel pipe' }).waitFor();
    await shot(page, 'screens-bom.png');

    await nav.getByRole('link', { name: 'Production' }).click();
    await page.getByRole('heading', { name: 'Production' }).waitFor();
    await page.getByRole('button', { name: 'New MO' }).click();
    const mo = page.getByRole('dialog', { name: 'New production order' });
    await mo.getByLabel('Finished good').selectOption(chair.id);
    await mo.getByLabel('Qty to produce').fill('5');
    await mo.getByLabel('Stock godown').selectOption('');
    await mo.getByText('BOM has 1 component.', { exact: false }).waitFor();
    await mo.getByRole('button', { name: 'Create' }).click();
    await page.getByText('Production order created').waitFor();
    const [order] = await ok(server, 'list_production_orders', {});
    await page.getByRole('cell', { name: order.order_number }).click();

    const dlg = page.getByRole('dialog', { name: order.order_number });
    await dlg.getByRole('button', { name: 'Issue materials' }).click();
    await page.getByRole('dialog', { name: 'Please confirm' }).getByRole('button', { name: 'Yes' }).click();
    await page.getByText(`${order.order_number} materials issued`).waitFor();
    await dlg.getByText('Steel pipe — 10.00 / 10.00 issued').waitFor();
    await shot(page, 'screens-production-issued.png');
    await dlg.getByRole('button', { name: 'Receive FG' }).click();
    await page.getByRole('dialog', { name: 'Please confirm' }).getByRole('button', { name: 'Yes' }).click();
    await page.getByText(`${order.order_number} received`).waitFor();
    const [done] = await ok(server, 'list_production_orders', {});
    assert.equal(done.qty_produced, 5);
    const items = await ok(server, 'list_items', { search: 'Steel', itemKind: null });
    assert.equal(items.find((i) => i.id === chair.id).stock_qty, 5);
    assert.equal(items.find((i) => i.id === pipe.id).stock_qty, 90);
    await shot(page, 'screens-production.png');

    // Job work: three pipes sent to a vendor and received back with a charge.
    await ok(server, 'save_party', { party: { id: '', name: 'Bharat Platers', party_type: 'supplier' } });
    await page.goto(new URL('/app/job-work', server.origin).href);
    await page.getByRole('heading', { name: 'Job work', exact: true }).waitFor();
    await page.getByRole('button', { name: 'New job work' }).click();
    const jw = page.getByRole('dialog', { name: 'New job work' });
    await jw.getByLabel('Vendor').selectOption({ label: 'Bharat Platers' });
    await jw.getByLabel('Item').selectOption(pipe.id);
    await jw.getByLabel('Qty').fill('3');
    await jw.getByRole('button', { name: 'Create' }).click();
    await page.getByText('Job work created').waitFor();
    const [job] = await ok(server, 'list_job_work_orders', {});
    await page.getByRole('cell', { name: job.job_number }).click();
    const jdlg = page.getByRole('dialog', { name: job.job_number });
    await jdlg.getByRole('button', { name: 'Send to vendor' }).click();
    await page.getByRole('dialog', { name: 'Please confirm' }).getByRole('button', { name: 'Yes' }).click();
    await page.getByText(`${job.job_number} sent`).waitFor();
    await jdlg.getByLabel('Processing charge ₹').fill('150');
    await jdlg.getByRole('button', { name: 'Receive' }).click();
    await page.getByText(`${job.job_number} received`).waitFor();
    const [received] = await ok(server, 'list_job_work_orders', {});
    assert.equal(received.status, 'received');
    assert.equal(received.processing_charge, 150);
    assert.equal(received.lines[0].qty_received, 3);
    await shot(page, 'screens-job-work.png');
  } finally {
    await runCleanup(cleanup);
  }
});
