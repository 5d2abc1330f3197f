// The tools page with files: the Tally CSV exports and the parties template
// saved through the save dialog and then opened; then (slow, about a minute)
// bills read from a PDF's text, from a photo and from a six-page scan, with
// the bundled recognition engine alone and nothing fetched from outside.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { invoke, openBrowser, openNewShop, runCleanup, screenshotPath, startLedgora, startPortal, tempDir, waitForToast } from './harness.mjs';

async function openTools(cleanup, who) {
  const portal = await startPortal(cleanup);
  const server = await startLedgora(cleanup, { portalUrl: portal.url });
  const { context, page } = await openBrowser(cleanup);
  await openNewShop(page, server, { email: `owner@${who}.in`, password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Files Shop' });
  await page.waitForURL('**/app/dashboard');
  return { server, context, page };
}

/** A one-page PDF whose text layer holds the lines, one under the other. */
function textPdf(lines) {
  const content = `BT /F1 24 Tf 72 700 Td 30 TL ${lines.map((l) => `(${l}) Tj T*`).join(' ')} ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let out = '%PDF-1.4\n';
  const offsets = objects.map((o, i) => {
    const at = out.length;
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

/** A PDF of pageCount pages, each showing the same gray picture (no text layer), as a scanner makes. */
function scannedPdf({ width, height, gray }, pageCount) {
  const parts = [];
  let length = 0;
  const offsets = [];
  const add = (chunk) => {
    const b = typeof chunk === 'string' ? Buffer.from(chunk, 'latin1') : chunk;
    parts.push(b);
    length += b.length;
  };
  const object = (n, ...body) => {
    offsets[n] = length;
    add(`${n} 0 obj\n`);
    body.forEach(add);
    add('\nendobj\n');
  };
  const pages = Array.from({ length: pageCount }, (_, i) => 5 + i);
  const content = `q 612 0 0 ${Math.round((612 * height) / width)} 0 300 cm /Im1 Do Q`;
  add('%PDF-1.4\n');
  object(1, '<< /Type /Catalog /Pages 2 0 R >>');
  object(2, `<< /Type /Pages /Kids [${pages.map((n) => `${n} 0 R`).join(' ')}] /Count ${pageCount} >>`);
  object(3, `<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceGray /BitsPerComponent 8 /Length ${gray.length} >>\nstream\n`, gray, '\nendstream');
  object(4, `<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  for (const n of pages) {
    object(n, '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im1 3 0 R >> >> >>');
  }
  const count = 5 + pageCount;
  const xref = length;
  add(`xref\n0 ${count}\n0000000000 65535 f \n`);
  for (let n = 1; n < count; n++) add(`${String(offsets[n]).padStart(10, '0')} 00000 n \n`);
  add(`trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  return Buffer.concat(parts);
}

/** The bill of two lines drawn by the browser in columns: a PNG and its gray pixels. */
async function drawBill(page) {
  const { png, width, height, gray } = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 760;
    canvas.height = 240;
    const g = canvas.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.fillStyle = '#000';
    g.font = '44px sans-serif';
    [['Notebook', '2', '50'], ['Pen', '5', '10']].forEach(([name, qty, price], row) => {
      const y = 90 + row * 90;
      g.fillText(name, 40, y);
      g.fillText(qty, 420, y);
      g.fillText(price, 580, y);
    });
    const rgba = g.getImageData(0, 0, canvas.width, canvas.height).data;
    let bytes = '';
    for (let i = 0; i < rgba.length; i += 4) bytes += String.fromCharCode(rgba[i]);
    return { png: canvas.toDataURL('image/png').split(',')[1], width: canvas.width, height: canvas.height, gray: btoa(bytes) };
  });
  return { png: Buffer.from(png, 'base64'), width, height, gray: Buffer.from(gray, 'base64') };
}

test('the Tally CSV exports and the parties template, saved through the save dialog and opened', async () => {
  const cleanup = [];
  try {
    const { server, page } = await openTools(cleanup, 'tally-files');
    const party = await invoke(server, 'save_party', {
      party: {
        id: '', name: 'A,B', party_type: 'customer', gstin: null, phone: '9876543210', email: null, billing_address: null,
        shipping_address: null, state_code: '33', opening_balance: 0, balance: 0, credit_limit: null, price_mode: 'retail', notes: null,
      },
    });
    assert.ok(party.ok, party.err);
    const d = new Date();
    const today = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const sale = await invoke(server, 'save_invoice', {
      input: {
        doc_type: 'sale', party_id: party.ok.id, party_name: 'A,B', invoice_date: today, is_inter_state: false, paid_amount: 0,
        lines: [{ item_id: null, item_name: 'Say "hi" pad', hsn_sac: '4820', quantity: 2, unit: null, price: 100, discount_pct: 0, gst_rate: 18, cost_price: 0 }],
      },
    });
    assert.ok(sale.ok, sale.err);
    const expected = (await invoke(server, 'export_tally_csv')).ok;

    const out = tempDir(cleanup, 'tally');
    const dialogs = [];
    const opened = [];
    let answer = (defaultPath) => join(out, defaultPath);
    await page.route('**/api/shell/dialog_save', (route) => {
      const asked = route.request().postDataJSON();
      dialogs.push(asked);
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: answer(asked.defaultPath) }) });
    });
    await page.route('**/api/shell/open_path', (route) => {
      opened.push(route.request().postDataJSON().path);
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ err: 'no application for text/csv' }) });
    });

    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Tools' }).click();
    await page.getByRole('tab', { name: 'Tally import/export' }).click();

    // cancelling the dialog writes nothing and is not an error
    answer = () => null;
    await page.getByRole('button', { name: 'Parties CSV' }).click();
    await waitForToast(page, 'success', 'Save cancelled');
    assert.deepEqual(opened, []);
    answer = (defaultPath) => join(out, defaultPath);

    const exports = [
      ['Parties CSV', 'Ledgora-parties.csv', expected.parties, 'Parties CSV saved'],
      ['Items CSV', 'Ledgora-items.csv', expected.items, 'Items CSV saved'],
      ['Sales & purchases CSV', 'Ledgora-invoices.csv', expected.invoices, 'Sales & purchases CSV saved'],
      ['Bill lines CSV', 'Ledgora-invoice-lines.csv', expected.lines, 'Bill line items CSV saved'],
    ];
    for (const [button, name, text, done] of exports) {
      await page.getByRole('button', { name: button, exact: true }).click();
      await waitForToast(page, 'success', done, { exact: true });
      const file = join(out, name);
      assert.equal(readFileSync(file, 'utf8'), text, name);
      assert.equal(opened.at(-1), file, `${name} is opened once saved`);
    }
    assert.deepEqual(dialogs.slice(1).map((x) => [x.defaultPath, x.filters]),
      exports.map(([, name]) => [name, [{ name: 'CSV', extensions: ['csv'] }]]));
    assert.ok(readFileSync(join(out, 'Ledgora-parties.csv'), 'utf8').includes('"A,B"'));
    assert.ok(readFileSync(join(out, 'Ledgora-invoice-lines.csv'), 'utf8').includes('"Say ""hi"" pad"'));

    await page.getByRole('button', { name: 'Download template' }).click();
    await waitForToast(page, 'success', 'Blank parties template saved — fill in Excel, then import');
    const template = join(out, 'Ledgora-parties-template.csv');
    assert.equal(readFileSync(template, 'utf8'), 'Name,GSTIN,Phone,State,OpeningBalance\nDemo Supplier,22AAAAA0000A1Z5,9876543210,33,0\n');
    assert.equal(opened.at(-1), template);
    assert.equal(opened.length, 5);

    // a write that fails shows the back end's text
    answer = () => join(out, 'no-such-folder', 'x.csv');
    await page.getByRole('button', { name: 'Items CSV' }).click();
    await waitForToast(page, 'error', /^io error: .*no-such-folder\/x\.csv: No such file or directory$/);
    assert.equal(opened.length, 5);
    await page.screenshot({ path: screenshotPath('screens-tools-tally-exports.png'), fullPage: true });
    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});

test('slow: a bill read from a PDF text layer and from a photo, offline', { timeout: 360_000 }, async () => {
  const cleanup = [];
  try {
    const { server, context, page } = await openTools(cleanup, 'ocr-files');
    const outside = [];
    const engine = new Set();
    context.on('request', (r) => {
      const url = r.url();
      if (url.startsWith(`${server.origin}/ocr/`)) engine.add(url.slice(server.origin.length));
      else if (!url.startsWith(server.origin) && !/^(data|blob):/.test(url)) outside.push(url);
    });
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Tools' }).click();
    await page.getByRole('tab', { name: 'OCR purchase' }).click();
    const picker = page.getByLabel('Bill file');

    await picker.setInputFiles({ name: 'supplier-bill.pdf', mimeType: 'application/pdf', buffer: textPdf(['Rice 3 60', 'Sugar kg 2 45']) });
    await waitForToast(page, 'success', 'Parsed 2 lines · 0 linked · 2 new', { timeout: 60_000 });
    assert.equal(await page.getByLabel('Item 1').inputValue(), 'Rice');
    assert.equal(await page.getByLabel('Item 2').inputValue(), 'Sugar');
    await page.getByRole('button', { name: 'Edit text' }).click();
    assert.equal(await page.getByLabel('Bill text').inputValue(), 'Rice 3 60\nSugar kg 2 45');
    await page.getByRole('button', { name: 'Clear all' }).click();

    assert.deepEqual([...engine], [], 'a PDF whose text parses is not recognised');

    // a picture of a bill
    const bill = await drawBill(page);
    const started = Date.now();
    await picker.setInputFiles({ name: 'bill-photo.png', mimeType: 'image/png', buffer: bill.png });
    await waitForToast(page, 'success', 'Parsed 2 lines · 0 linked · 2 new', { timeout: 180_000 });
    console.log(`bill photo recognised in ${Date.now() - started} ms`);
    assert.equal(await page.getByLabel('Item 1').inputValue(), 'Notebook');
    assert.equal(await page.getByLabel('Item 2').inputValue(), 'Pen');
    await page.screenshot({ path: screenshotPath('screens-tools-ocr-photo.png'), fullPage: true });

    // a scanned PDF of six pages: the first five are recognised, and the user is told
    await page.getByRole('button', { name: 'Edit text' }).click();
    await page.getByRole('button', { name: 'Clear all' }).click();
    const scanStarted = Date.now();
    await picker.setInputFiles({ name: 'scan.pdf', mimeType: 'application/pdf', buffer: scannedPdf(bill, 6) });
    await waitForToast(page, 'success', 'Parsed 10 lines · 0 linked · 10 new', { timeout: 180_000 });
    console.log(`six-page scan recognised in ${Date.now() - scanStarted} ms`);
    await page.getByText('Only the first 5 pages were scanned').waitFor();

    // a file of another kind is refused
    await page.getByRole('button', { name: 'Edit text' }).click();
    await page.getByRole('button', { name: 'Clear all' }).click();
    await picker.setInputFiles({ name: 'book.xlsx', mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', buffer: Buffer.from('PK') });
    await waitForToast(page, 'error', 'Unsupported file — use a photo, PDF, TXT, or CSV');

    assert.deepEqual(outside, [], 'nothing is fetched from outside');
    assert.ok(engine.has('/ocr/worker.min.js') && engine.has('/ocr/eng.traineddata.gz'), [...engine].join(', '));
    assert.deepEqual(page.problems.filter((p) => !/Failed to load resource/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});
