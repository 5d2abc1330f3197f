// The shopkeeper's road in the window itself: the GTK window under Xvfb,
// driven by WebKitGTK's own WebDriver (WebKitWebDriver starts it with
// --automation). A fresh PC signs in at the portal stand-in, creates a shop,
// adds items, sells at the POS, saves the bill as a PDF through the window's
// own save dialog (there is no printer here), cancels the print dialog of
// another bill, and sees the sale on the dashboard. The last screen is kept as build/e2e/window-road.png, the bill
// as build/e2e/window-road-bill.pdf.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { test } from 'node:test';
import {
  answerFileDialog, colourSpread, findWindow, invoke, readPng, runCleanup, screenshotPath, startPortal, startWindowSession,
  startXvfb,
} from './harness.mjs';
import { by, Keys } from './webdriver.mjs';

const EMAIL = 'owner@window-road.in';
const PASSWORD = 'counter-2024';
const SHOP = 'Window Store';
const NAV = by.labelled('Main');
const TOAST = "//*[contains(concat(' ', @class, ' '), ' toast-success ')]";

function missingTool() {
  for (const tool of ['Xvfb', 'WebKitWebDriver', 'xdotool']) {
    try {
      execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' });
    } catch {
      return `${tool} is not installed (scripts/setup.sh installs it)`;
    }
  }
  return false;
}

// What the page holds and what it still waits for, when a walk stops.
const PAGE_STATE = `return {
  readyState: document.readyState,
  root: (document.getElementById('root')?.innerHTML ?? '<no root>').slice(0, 400),
  pending: performance.getEntriesByType('resource').filter((r) => r.responseEnd === 0).map((r) => r.name),
  requests: performance.getEntriesByType('resource').map((r) => r.name.replace(location.origin, '') + ' ' + Math.round(r.duration)),
}`;

async function scan(s, code) {
  const field = await s.waitFor(by.field('Barcode'));
  await field.type(code + Keys.ENTER);
}

test('in the window a fresh PC signs in, opens a shop, sells at the POS, saves the bill and sees the sale',
  { skip: missingTool() }, async () => {
    const cleanup = [];
    let s = null;
    try {
      const portal = await startPortal(cleanup);
      const display = await startXvfb(cleanup);
      s = await startWindowSession(cleanup, { display, portalUrl: portal.url });
      const shot = (name) => s.screenshot(screenshotPath(name));

      // The window's own page: the shell object is there and the fragment is gone.
      // The first page may take long on a loaded machine.
      await s.waitFor(by.heading('How will this PC be used?'), 60_000);
      assert.equal(await s.path(), '/setup-role');
      assert.equal(new URL(await s.url()).hash, '');
      assert.deepEqual(await s.execute('return window.__LEDGORA_SHELL__ ?? null'), { host: 'window' });
      assert.equal(await s.title(), 'Ledgora');

      // Server, sign-in at the portal, Retail, a new shop.
      await s.click(by.button('Server'));
      await s.waitForPath('/sign-in');
      await s.waitFor(by.text('This PC is installed as server.'));
      await s.click(by.button('Server'));
      await s.fill(by.field('Email'), EMAIL);
      await s.fill(by.field('Password'), PASSWORD);
      await s.click(by.button('Sign in'));
      await s.waitForPath('/business-type');
      await s.click(by.button('Retail'));
      await s.click(by.button('Create retail company'));
      await s.waitFor(by.heading('New retail company'));
      await s.fill(by.field('Business name'), SHOP);
      await s.click(by.button('Create & open'));
      await s.waitForPath('/app/dashboard');
      await s.waitFor(NAV + by.text(EMAIL));
      await s.waitFor(by.text('0 invoices on file'));
      await shot('window-road-dashboard-empty.png');

      // Items: the sample data from the dashboard, and one with a barcode of our own.
      await s.click(by.button('Seed sample data'));
      await s.waitFor(by.text('1 invoice on file'));
      const server = {
        origin: new URL(await s.url()).origin,
        token: await s.execute("return sessionStorage.getItem('ledgora.bridge-token')"),
      };
      assert.match(server.token, /^[0-9a-f]{64}$/);
      const saved = await invoke(server, 'save_item', {
        item: {
          item_type: 'product', name: 'Dupatta', barcode: '8901000000028', sale_price: 499, gst_rate: 18,
          purchase_price: 0, opening_stock: 50,
        },
      });
      assert.ok(saved.ok, JSON.stringify(saved));

      // The POS: one code scanned twice is one line of two; 2 × 499 at 18% with ₹50 OFF is ₹1,119.
      await s.click(NAV + by.link('POS'));
      await s.waitFor(by.heading('POS'));
      await s.waitFor(by.buttonStarting('Dupatta'));
      assert.equal(await s.execute("return document.activeElement?.getAttribute('aria-label')"), 'Barcode');
      await scan(s, '8901000000028');
      await scan(s, '8901000000028');
      await s.waitFor(by.heading('Cart (2)'));
      assert.equal((await s.findAll(by.labelled('Cart') + '/li')).length, 1);
      await s.click(by.button('₹50 OFF'));
      await s.waitFor(`${by.labelled('Totals')}//dd[contains(normalize-space(), '₹1,119')]`);
      await shot('window-road-pos-cart.png');

      await s.click(by.button('Pay'));
      const dialog = by.dialog('Payment');
      await s.fill(dialog + by.field('Amount 1'), '1000');
      await s.click(dialog + by.button('+ Add mode'));
      assert.equal(await (await s.waitFor(dialog + by.field('Amount 2'))).property('value'), '119');
      assert.equal(await (await s.waitFor(dialog + by.field('Payment mode 2'))).property('value'), 'upi');
      await s.click(dialog + by.button('Finalize payment'));

      // No printer: the bill goes to a PDF named in the window's save dialog
      // (kept beside the screenshots).
      const pdf = screenshotPath('window-road-bill.pdf');
      rmSync(pdf, { force: true });
      await answerFileDialog(display, 'Save invoice PDF', pdf);
      await s.waitFor(TOAST + by.text('Sale completed'), 60_000);
      const lines = [];
      for (const line of await s.findAll(`${TOAST}//*[contains(concat(' ', @class, ' '), ' toast-line ')]`)) {
        lines.push((await line.text()).trim());
      }
      assert.deepEqual(lines.slice(1), ['Cash + UPI', '₹1,119.00', `Saved ${pdf}`]);
      assert.ok(existsSync(pdf), `${pdf} was not written`);
      assert.equal(readFileSync(pdf).subarray(0, 5).toString('latin1'), '%PDF-');
      await s.waitFor(by.heading('Cart (0)'));
      await s.waitFor(by.text('Scan a barcode to start'));
      await shot('window-road-pos-done.png');

      const sales = (await invoke(server, 'list_invoices', { docType: 'sale', search: null })).ok;
      const sale = sales.find((x) => x.invoice_number === lines[0]);
      assert.ok(sale, `${lines[0]} is not on file`);
      assert.equal(sale.grand_total, 1119);

      // The sale's preview in the window. (WebKit shows no print dialog to a view
      // under automation, so the bill was saved above rather than printed.)
      await s.navigate(new URL(`/app/print/${sale.id}`, server.origin).href);
      await s.waitFor(by.heading('Invoice preview'));
      const frame = await s.waitFor("//iframe[@title='Invoice preview']");
      assert.equal(await frame.attribute('sandbox'), 'allow-same-origin allow-modals');
      await s.waitFor("//button[normalize-space()='Print'][not(@disabled)]");
      await s.waitUntil(async () => (await s.execute(
        "return document.querySelector('iframe[title=\"Invoice preview\"]').contentDocument?.body?.innerText ?? ''"))
        .includes(lines[0]), `the preview shows no ${lines[0]}`);
      // The whole bill shows in the window too: the page is no wider than its frame.
      await s.waitUntil(async () => s.execute(
        "const d = document.querySelector('iframe[title=\"Invoice preview\"]').contentDocument?.documentElement;" +
        ' return !!d && d.scrollWidth <= d.clientWidth'), 'the preview cuts off the bill');
      await shot('window-road-preview.png');

      // Print in the window opens the print dialog over a copy of the bill laid
      // out by the shell; cancelled, it leaves a bill never printed unmarked.
      const fresh = await invoke(server, 'save_invoice', {
        input: {
          doc_type: 'sale', invoice_date: sale.invoice_date, is_inter_state: false, paid_amount: 0,
          lines: [{ item_id: saved.ok.id, item_name: 'Dupatta', quantity: 1, unit: 'PCS', price: 499, gst_rate: 18 }],
        },
      });
      assert.ok(fresh.ok, JSON.stringify(fresh));
      await s.navigate(new URL(`/app/print/${fresh.ok.id}`, server.origin).href);
      await s.waitFor("//button[normalize-space()='Print'][not(@disabled)]");
      await s.click(by.button('Print'));
      const printDialog = await findWindow(display, 'Print');
      await shot('window-road-print-dialog.png');
      await answerFileDialog(display, 'Print', null);
      await s.waitFor("//button[normalize-space()='Print'][not(@disabled)]");
      const after = await invoke(server, 'render_invoice_html', { invoiceId: fresh.ok.id, thermal: false });
      assert.ok(!after.ok.includes('class="reprinted"'), 'a cancelled print marked the bill printed');
      assert.match(printDialog, /^\d+$/);

      // The dashboard counts the two sales and the sample one, the POS sale among the recent ones.
      await s.click(NAV + by.link('Dashboard'));
      await s.waitFor(by.text('3 invoices on file'));
      await s.waitFor(by.labelled('Recent sales') + by.text(lines[0]));
      const last = screenshotPath('window-road.png');
      await s.screenshot(last);
      const picture = readPng(last);
      assert.ok(picture.width >= 1000 && picture.height >= 600, `${picture.width}×${picture.height}`);
      const { colours, commonestShare } = colourSpread(picture);
      assert.ok(colours >= 64, `only ${colours} colours: the page looks empty`);
      assert.ok(commonestShare < 0.97, `one colour covers ${(commonestShare * 100).toFixed(1)}% of the page`);
    } catch (e) {
      // What the window showed when the walk stopped.
      await s?.screenshot(screenshotPath('window-road-failed.png')).catch(() => undefined);
      if (s) {
        console.error(`the window's output:\n${s.driver.stdout}${s.driver.stderr}`);
        console.error('the page:', JSON.stringify(await s.execute(PAGE_STATE).catch((x) => x.message)));
      }
      throw e;
    } finally {
      await runCleanup(cleanup);
    }
  });

test('without --automation the window comes up but WebKitWebDriver gets no session of it',
  { skip: missingTool() }, async () => {
    const cleanup = [];
    try {
      const display = await startXvfb(cleanup);
      // Settled at once, so that a refusal while the window is looked for is no unhandled rejection.
      const outcome = startWindowSession(cleanup, { display, automation: false, sessionTimeoutMs: 8_000 })
        .then(() => 'a session', (e) => e);
      assert.match(await findWindow(display, 'Ledgora'), /^\d+$/);
      const refused = await outcome;
      assert.equal(refused.name, 'TimeoutError', String(refused));
    } finally {
      await runCleanup(cleanup);
    }
  });
