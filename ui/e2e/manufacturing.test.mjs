// A manufacturer in a real browser: a bill of materials built, a production
// order created, its materials issued and its output received; then the shop
// floor: BOM steps, the schedule and its capacity, the ops board and scanning;
// and a new shop's sample data used as the screens offer it. A full-page
// screenshot of every screen is kept.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, runCleanup, screenshotPath, startShop } from './harness.mjs';

const shot = (page, name) => page.screenshot({ path: screenshotPath(name), fullPage: true });
const ok = async (server, name, args) => {
  const answer = await invoke(server, name, args);
  assert.ok(!('err' in answer), `${name}: ${JSON.stringify(answer)}`);
  return answer.ok;
};

test('a manufacturer builds a BOM, issues an order and receives its output', async () => {
  const cleanup = [];
  try {
    const { server, page } = await startShop(cleanup, { email: 'owner@works.in', password: 'counter-2024', label: 'Manufacturing', type: 'manufacturing', name: 'Shakti Works' });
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

test('a manufacturer plans the floor, runs the steps on the board and scans an order through', async () => {
  const cleanup = [];
  try {
    const { server, page } = await startShop(cleanup, { email: 'owner@forge.in', password: 'counter-2024', label: 'Manufacturing', type: 'manufacturing', name: 'Vishwa Forge' });
    const nav = page.getByRole('navigation', { name: 'Main' });
    await nav.waitFor();

    const table = await ok(server, 'save_item', { item: { name: 'Steel table', item_type: 'product', item_kind: 'fg', barcode: 'TBL-01', sale_price: 4000, purchase_price: 0, gst_rate: 18 } });
    const sheet = await ok(server, 'save_item', { item: { name: 'Steel sheet', item_type: 'product', item_kind: 'raw', barcode: 'SHT-01', sale_price: 0, purchase_price: 300, gst_rate: 18, opening_stock: 50 } });
    await ok(server, 'save_bom_line', { finishedItemId: table.id, componentItemId: sheet.id, qty: 2, scrapPct: null, sortOrder: null, notes: null, id: null });
    const welding = await ok(server, 'save_work_center', { name: 'Welding', notes: null, isActive: true, id: null });

    // BOM steps: a blank name refused, two steps added in order, one removed
    await nav.getByRole('link', { name: 'BOM' }).click();
    await page.getByRole('cell', { name: 'Steel table' }).click();
    await page.getByText('No operations yet — add steps such as Cut, Assemble, Pack.').waitFor();
    await page.getByRole('button', { name: 'Add operation' }).click();
    await page.getByText('Operation name is required').waitFor();
    await page.getByLabel('Operation name').fill('Weld');
    await page.getByLabel('Est. minutes').fill('30');
    await page.getByLabel('Work center').selectOption(welding.id);
    await page.getByRole('button', { name: 'Add operation' }).click();
    await page.getByText('Operation added').waitFor();
    await page.getByRole('cell', { name: 'Welding', exact: true }).waitFor();
    assert.equal(await page.getByLabel('Operation name').inputValue(), '');
    await page.getByLabel('Operation name').fill('Paint');
    await page.getByRole('button', { name: 'Add operation' }).click();
    await page.getByRole('cell', { name: 'Paint', exact: true }).waitFor();
    const steps = await ok(server, 'list_bom_operations', { finishedItemId: table.id });
    assert.deepEqual(steps.map((o) => [o.name, o.sort_order, o.estimated_minutes, o.work_center_id]), [['Weld', 0, 30, welding.id], ['Paint', 1, 0, null]]);
    await shot(page, 'screens-bom-operations.png');
    await page.getByRole('button', { name: 'Remove Paint' }).click();
    await page.getByRole('dialog', { name: 'Remove operation' }).getByRole('button', { name: 'Remove' }).click();
    await page.getByText('Operation removed').waitFor();
    await page.getByRole('cell', { name: 'Paint', exact: true }).waitFor({ state: 'detached' });

    const today = new Date();
    const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const order = await ok(server, 'create_production_order', { order: { finished_item_id: table.id, qty_planned: 2, order_date: iso(today), worker_name: 'Sunil' } });

    // the schedule: a bar suggested from the open order, a plan added, capacity set, the plan removed
    await nav.getByRole('link', { name: 'Scheduling' }).click();
    await page.getByRole('heading', { name: 'Scheduling' }).waitFor();
    await page.getByText('No plan bars in this range. Suggest from open MOs or add a plan.').waitFor();
    await page.getByRole('button', { name: 'Suggest from open MOs' }).click();
    await page.getByRole('dialog', { name: 'Suggest plan bars' }).getByRole('button', { name: 'Suggest' }).click();
    await page.getByText('Suggested 1 plan bar').waitFor();
    await page.getByRole('cell', { name: order.order_number, exact: true }).waitFor();
    await page.getByRole('button', { name: 'Suggest from open MOs' }).click();
    await page.getByRole('dialog', { name: 'Suggest plan bars' }).getByRole('button', { name: 'Suggest' }).click();
    await page.getByText('No new suggestions (open MOs already scheduled or none open)').waitFor();

    await page.getByRole('button', { name: 'New plan' }).click();
    const plan = page.getByRole('dialog', { name: 'New plan' });
    await plan.getByLabel('Title').fill('Weld tables');
    await plan.getByLabel('Work center').selectOption(welding.id);
    const later = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 2);
    await plan.getByLabel('End').fill(iso(later));
    await plan.getByLabel('Planned minutes').fill('900');
    await plan.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Plan created').waitFor();
    await page.getByRole('cell', { name: `${iso(today)} → ${iso(later)}` }).waitFor();
    await shot(page, 'screens-scheduling.png');

    await page.getByRole('tab', { name: 'Gantt' }).click();
    await page.getByRole('button', { name: 'Weld tables' }).waitFor();
    assert.equal(await page.locator('.gantt-bar').count(), 2);
    assert.equal(await page.locator('.gantt-day').count(), 14);
    await shot(page, 'screens-scheduling-gantt.png');

    await page.getByRole('tab', { name: 'Capacity' }).click();
    const hours = page.getByLabel('Hours / day of Welding');
    await hours.fill('2');
    await hours.blur();
    await page.getByText('Capacity saved').waitFor();
    const [capacity] = await ok(server, 'list_work_center_capacities', {});
    assert.equal(capacity.hours_per_day, 2);
    await page.getByText('Daily overload').waitFor();
    await page.locator('.overload-cell.is-over').first().waitFor();
    await shot(page, 'screens-scheduling-capacity.png');

    await page.getByRole('tab', { name: 'Plan (MPS)' }).click();
    await page.getByRole('cell', { name: 'Weld tables' }).click();
    await page.getByRole('dialog', { name: 'Edit plan' }).getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('dialog', { name: 'Remove plan' }).getByRole('button', { name: 'Remove' }).click();
    await page.getByText('Plan removed').waitFor();
    await page.getByRole('cell', { name: 'Weld tables' }).waitFor({ state: 'detached' });

    // the ops board: a step started by a named worker and completed
    await nav.getByRole('link', { name: 'Production' }).click();
    await page.getByRole('tab', { name: 'Ops board' }).click();
    const pending = page.getByRole('region', { name: 'Pending' });
    await pending.getByText('WC: Welding').waitFor();
    await page.getByLabel('Worker (for Start / Done)').fill('Asha');
    await pending.getByRole('button', { name: 'Start' }).click();
    await page.getByText(`Started Weld on ${order.order_number}`).waitFor();
    const started = page.getByRole('region', { name: 'In progress' });
    await started.getByText('Asha').waitFor();
    await shot(page, 'screens-production-board.png');
    await started.getByRole('button', { name: 'Complete' }).click();
    await page.getByText(`Completed Weld on ${order.order_number}`).waitFor();
    const [op] = (await ok(server, 'list_production_orders', {}))[0].operations;
    assert.equal(op.status, 'completed');
    assert.equal(op.worker_name, 'Asha');

    // scanning: the component is issued, then the finished good received with one rejected
    await page.getByRole('region', { name: 'Done' }).getByRole('button', { name: order.order_number }).click();
    const dlg = page.getByRole('dialog', { name: order.order_number });
    await dlg.getByText('Weld · Welding · completed · Asha').waitFor();
    await dlg.getByLabel('Scan barcode').fill('SHT-01');
    await dlg.getByLabel('Scan barcode').press('Enter');
    await page.getByText('Issued material: Steel sheet').waitFor();
    await dlg.getByText('Steel sheet — 4.00 / 4.00 issued').waitFor();
    assert.equal(await dlg.getByLabel('Scan barcode').inputValue(), '');
    await dlg.getByLabel('QC reject qty').fill('1');
    await dlg.getByLabel('Scan barcode').fill('TBL-01');
    await dlg.getByRole('button', { name: 'Scan', exact: true }).click();
    await page.getByText('Received finished good: Steel table').waitFor();
    const [received] = await ok(server, 'list_production_orders', {});
    assert.equal(received.qty_rejected, 1);
    assert.equal(received.qty_produced, 1);
    // receiving closes the order: no scan field and no actions remain
    assert.equal(received.status, 'completed');
    await dlg.getByText('Rejected 1').waitFor();
    assert.equal(await dlg.getByLabel('Scan barcode').count(), 0);
    assert.equal(await dlg.getByRole('button', { name: 'Complete MO' }).count(), 0);
    await shot(page, 'screens-production-scan.png');
  } finally {
    await runCleanup(cleanup);
  }
});

test('a new manufacturing shop\'s sample data: a new order issues its materials and a first transfer goes through', async () => {
  const cleanup = [];
  try {
    const { page } = await startShop(cleanup, { email: 'owner@cabinets.in', password: 'counter-2024', label: 'Manufacturing', type: 'manufacturing', name: 'Steelcraft' });
    const nav = page.getByRole('navigation', { name: 'Main' });
    await page.getByRole('button', { name: 'Seed sample data' }).click();
    await page.getByText('2 invoices · 1 open MO').waitFor();

    // Everything as the screens offer it: the default godown, one cabinet.
    await nav.getByRole('link', { name: 'Production' }).click();
    await page.getByRole('button', { name: 'New MO' }).click();
    const mo = page.getByRole('dialog', { name: 'New production order' });
    await mo.getByLabel('Finished good').selectOption({ label: 'Storage Cabinet (CAB-STD)' });
    assert.equal(await mo.getByLabel('Stock godown').locator('option:checked').textContent(), 'Main Store');
    await mo.getByRole('button', { name: 'Create' }).click();
    await page.getByText('Production order created').waitFor();
    await page.getByRole('cell', { name: 'MO-0002' }).click();
    const order = page.getByRole('dialog', { name: 'MO-0002' });
    await order.getByRole('button', { name: 'Issue materials' }).click();
    await page.getByRole('dialog', { name: 'Please confirm' }).getByRole('button', { name: 'Yes' }).click();
    await page.getByText('MO-0002 materials issued').waitFor();
    await order.getByText('M6 Fastener Pack — 1.00 / 1.00 issued').waitFor();
    await shot(page, 'screens-production-sample-issued.png');
    await order.getByRole('button', { name: 'Close' }).click();

    await nav.getByRole('link', { name: 'Transfers' }).click();
    await page.getByRole('button', { name: 'New transfer' }).click();
    const transfer = page.getByRole('dialog', { name: 'New stock transfer' });
    assert.equal(await transfer.getByLabel('From godown').locator('option:checked').textContent(), 'Main Store');
    await transfer.getByLabel('Item').selectOption({ label: 'Steel Sheet 1mm (STEEL-SHT)' });
    await transfer.getByLabel('Qty').fill('10');
    await transfer.getByRole('button', { name: 'Transfer' }).click();
    await page.getByText('Stock transferred').waitFor();
    await page.getByRole('cell', { name: 'Main Store → Raw Material Store' }).waitFor();
    await shot(page, 'screens-transfers-sample.png');
  } finally {
    await runCleanup(cleanup);
  }
});
