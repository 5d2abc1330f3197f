// The settings screen of a retail shop, tab by tab: the business profile with
// its logo, bill looks, printers (from a stand-in lpstat), users, payment
// modes, coupons, backups, sync, clearing and deleting the shop; and what a
// restaurant and a client PC see.
import assert from 'node:assert/strict';
import { chmodSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { crc32, deflateSync } from 'node:zlib';
import { invoke, runCleanup, screenshotPath, startShop, tempDir } from './harness.mjs';

/** An RGB PNG of the size, each pixel from colour(x, y) as [r, g, b]. */
function makePng(width, height, colour) {
  const stride = width * 3 + 1;
  const raw = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const [r, g, b] = colour(x, y);
      const at = y * stride + 1 + x * 3;
      raw[at] = r;
      raw[at + 1] = g;
      raw[at + 2] = b;
    }
  }
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(type, 'latin1'), body])) >>> 0, 0);
    return Buffer.concat([head, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([
    Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** Width and height of a PNG data URL. */
function pngDataUrlSize(url) {
  const bytes = Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

/** A stand-in for CUPS' lpstat on PATH: three printers, one offline. */
function fakeLpstat(cleanup) {
  const dir = tempDir(cleanup, 'lpstat');
  const script = join(dir, 'lpstat');
  writeFileSync(script, `#!/bin/sh
if [ "$1" = "-e" ]; then
  printf 'EPSON_TM-T82_Receipt\\nOffice_Laser\\nStar_58_Roll\\n'
  exit 0
fi
printf 'printer EPSON_TM-T82_Receipt is idle.  enabled since Mon 01 Jan 2026\\n'
printf 'printer Office_Laser is idle.  enabled since Mon 01 Jan 2026\\n'
printf 'printer Star_58_Roll is idle.  enabled since Mon 01 Jan 2026\\n'
printf '\\tAlerts: offline-report\\n'
printf 'system default destination: Office_Laser\\n'
`);
  chmodSync(script, 0o755);
  const before = process.env.PATH;
  process.env.PATH = `${dir}:${before}`;
  cleanup.push(() => {
    process.env.PATH = before;
  });
}

const ok = async (server, name, args) => {
  const r = await invoke(server, name, args);
  assert.ok(!('err' in r), `${name}: ${r.err}`);
  return r.ok;
};

async function openSettings(page) {
  await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Settings' }).click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
}

const tab = (page, name) => page.getByRole('tab', { name, exact: true });
const shot = (page, name) => page.screenshot({ path: screenshotPath(`screens-settings-${name}.png`), fullPage: true });
const realProblems = (page) => page.problems.filter((p) => !/Failed to load resource/.test(p));

test('business profile with a cropped logo, bill looks and printers', async () => {
  const cleanup = [];
  try {
    fakeLpstat(cleanup);
    const { server, page } = await startShop(cleanup, { email: 'owner@settings-shop.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Settings Shop' });
    await page.waitForURL('**/app/dashboard');
    await openSettings(page);
    assert.deepEqual(await page.getByRole('tab').allTextContents(),
      ['Business', 'Bill look', 'Printers', 'Users', 'Payment Modes', 'POS Coupons', 'Sync', 'Backup', 'Clear data']);
    await page.getByText('Company configuration').waitFor();

    // GSTIN upper-cased as typed and held to fifteen characters; blank e-mail stored as none
    await page.getByLabel('Business name').waitFor();
    await page.getByLabel('GSTIN').fill('29abcde1234f1z5x');
    assert.equal(await page.getByLabel('GSTIN').inputValue(), '29ABCDE1234F1Z5');
    await page.getByLabel('Email').fill('not-an-address');
    await page.getByText('Invalid email').waitFor();
    await page.getByRole('button', { name: 'Save business profile' }).click();
    await page.getByRole('alert').getByText(/^Enter a valid email address \(e\.g\. \S+@\S+\)$/).waitFor();
    await page.getByLabel('Email').fill('   ');

    // leaving the tab with changes asks first
    await tab(page, 'Bill look').click();
    const leave = page.getByRole('dialog', { name: 'Leave without saving?' });
    await leave.getByText("Business profile changes are not saved yet. Leave and you'll lose them.").waitFor();
    await leave.getByRole('button', { name: 'Stay' }).click();

    // a wide photo cropped as a banner
    await page.getByLabel('Logo file').setInputFiles({
      name: 'shopfront.png', mimeType: 'image/png',
      buffer: makePng(4000, 1000, (x, y) => [(x * 255 / 4000) | 0, (y * 255 / 1000) | 0, x % 400 < 200 ? 40 : 200]),
    });
    const cropper = page.getByRole('dialog', { name: 'Crop logo' });
    await cropper.getByRole('button', { name: 'Banner' }).click();
    await cropper.getByRole('button', { name: 'Zoom in' }).click();
    await cropper.getByText('1.3×').waitFor();
    const stage = cropper.getByTestId('crop-stage');
    assert.deepEqual(await stage.evaluate((el) => [el.clientWidth, el.clientHeight]), [340, 113]);
    await shot(page, 'logo-crop');
    await cropper.getByRole('button', { name: 'Use logo' }).click();
    await page.getByRole('img', { name: 'Shop logo' }).waitFor();
    await page.getByRole('button', { name: 'Save business profile' }).click();
    await page.getByText('Business profile saved').waitFor();
    const profile = await ok(server, 'get_business_profile');
    assert.equal(profile.gstin, '29ABCDE1234F1Z5');
    assert.equal(profile.email, null);
    assert.match(profile.logo_path, /^data:image\/png;base64,/);
    assert.deepEqual(pngDataUrlSize(profile.logo_path), { width: 512, height: 171 });
    await page.getByRole('button', { name: 'Change logo' }).waitFor();
    await shot(page, 'business');

    // a noisy photo is too long as PNG text: it is kept as a JPEG
    let seed = 7;
    const noise = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) >> 16) & 0xff;
    await page.getByLabel('Logo file').setInputFiles({
      name: 'noise.png', mimeType: 'image/png', buffer: makePng(700, 700, () => [noise(), noise(), noise()]),
    });
    await cropper.getByRole('button', { name: 'Use logo' }).click();
    // the first save's toast may still show: wait for the stored logo itself
    await page.getByRole('button', { name: 'Save business profile' }).click();
    let logo = '';
    for (const until = Date.now() + 15000; Date.now() < until; await new Promise((r) => setTimeout(r, 100))) {
      logo = (await ok(server, 'get_business_profile')).logo_path;
      if (!logo.startsWith('data:image/png')) break;
    }
    assert.match(logo, /^data:image\/jpeg;base64,/);
    await page.getByText('Business profile saved').waitFor();

    await page.getByLabel('Logo file').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
    await page.getByRole('alert').getByText('Choose an image file (PNG, JPG, WebP or SVG)').waitFor();

    // bill looks: a stored look that only hides HSN, and a new roll look
    await ok(server, 'save_invoice_template', {
      template: { id: '', name: 'Counter bill', format: 'a4', config_json: '{"show_hsn":false}', is_default: true },
    });
    await tab(page, 'Bill look').click();
    await page.getByRole('cell', { name: 'Counter bill' }).click();
    const look = page.getByRole('dialog', { name: 'How bills look' });
    assert.equal(await look.getByLabel('HSN / SAC column').isChecked(), false);
    for (const label of ['Shop logo', 'Shop phone and email', 'Party GSTIN', 'Salesperson', 'Notes and terms', 'Paid and balance']) {
      assert.equal(await look.getByLabel(label).isChecked(), true, label);
    }
    assert.equal(await look.getByLabel('Extra line at the bottom (optional)').inputValue(), 'Thank you for your business.');
    const preview = look.getByLabel('Bill preview');
    await preview.getByText('Sample product', { exact: true }).waitFor();
    await look.getByLabel('HSN / SAC column').check();
    await preview.getByText('Sample product · 1905').waitFor();
    await look.getByLabel('Salesperson').uncheck();
    assert.equal(await preview.getByText('Salesperson: Staff').count(), 0);
    await look.getByLabel('Roll printer').check();
    await look.getByLabel('Extra line at the bottom (optional)').fill('Visit again');
    await preview.getByText('Visit again').waitFor();
    await preview.locator('img').waitFor();
    await shot(page, 'bill-look');
    await look.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('cell', { name: 'Roll printer' }).waitFor();
    const [stored] = await ok(server, 'list_invoice_templates');
    assert.equal(stored.format, 'thermal');
    assert.deepEqual(JSON.parse(stored.config_json), {
      show_logo: true, show_contact: true, show_party_gstin: true, show_hsn: true, show_salesman: false,
      show_notes_terms: true, show_paid_balance: true, footer_text: 'Visit again',
    });

    // printers from this PC's list; the first profile prints bills
    await tab(page, 'Printers').click();
    await page.getByText('No printer profiles').waitFor();
    await page.getByRole('button', { name: 'Add printer' }).click();
    const editor = page.getByRole('dialog', { name: 'Add printer' });
    const pick = editor.getByLabel('Windows printer');
    await editor.getByRole('option', { name: 'Office_Laser · Windows default' }).waitFor({ state: 'attached' });
    assert.deepEqual(await pick.locator('option').allTextContents(),
      ['Select a connected printer…', 'Office_Laser · Windows default', 'EPSON_TM-T82_Receipt', 'Star_58_Roll · Offline']);
    assert.equal(await editor.getByLabel('Use for printing bills').isChecked(), true);
    await editor.getByRole('button', { name: 'Save' }).click();
    await editor.getByText('Give this printer a name you will recognise').waitFor();
    await pick.selectOption('EPSON_TM-T82_Receipt');
    assert.equal(await editor.getByLabel('Name in Ledgora').inputValue(), 'EPSON_TM-T82_Receipt');
    assert.equal(await editor.getByLabel('Paper').inputValue(), '80mm');
    assert.equal(await editor.getByLabel('Thermal / roll printer').isChecked(), true);
    await editor.getByLabel('Use for kitchen (KOT) tickets').check();
    await shot(page, 'printer-editor');
    await editor.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Printer saved').waitFor();
    await page.getByRole('cell', { name: 'EPSON_TM-T82_Receipt' }).first().waitFor();

    // a stored profile keeps its name; an offline printer is named as offline
    await page.getByRole('button', { name: 'Add printer' }).click();
    assert.equal(await editor.getByLabel('Use for printing bills').isChecked(), false);
    await editor.getByLabel('Name in Ledgora').fill('Counter');
    await editor.getByLabel('Windows printer').selectOption('Office_Laser');
    await editor.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('cell', { name: 'Counter' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit printer' });
    await edit.getByRole('option', { name: 'Star_58_Roll · Offline' }).waitFor({ state: 'attached' });
    await edit.getByLabel('Windows printer').selectOption('Star_58_Roll');
    await edit.getByText('“Star_58_Roll” is offline right now — you can still save it.').waitFor();
    assert.equal(await edit.getByLabel('Name in Ledgora').inputValue(), 'Counter');
    assert.equal(await edit.getByLabel('Paper').inputValue(), '58mm');
    await edit.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Printer saved').waitFor();
    const profiles = await ok(server, 'list_printer_profiles');
    assert.deepEqual(profiles.map((p) => [p.name, p.printer_name, p.paper_size, p.is_thermal, p.is_default, p.is_kot]).sort(), [
      ['Counter', 'Star_58_Roll', '58mm', false, false, false],
      ['EPSON_TM-T82_Receipt', 'EPSON_TM-T82_Receipt', '80mm', true, true, true],
    ]);
    await shot(page, 'printers');
    assert.deepEqual(realProblems(page), []);
  } finally {
    await runCleanup(cleanup);
  }
});

test('users, payment modes, coupons and backups', async () => {
  const cleanup = [];
  try {
    const { portal, server, page } = await startShop(cleanup, { email: 'owner@users-shop.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Users Shop' });
    await page.waitForURL('**/app/dashboard');
    await openSettings(page);

    // a user with a PIN; saving again without one keeps it
    await tab(page, 'Users').click();
    await page.getByRole('button', { name: 'Add user' }).click();
    const user = page.getByRole('dialog', { name: 'Local user' });
    assert.equal(await user.getByLabel('Role').inputValue(), 'cashier');
    assert.deepEqual(await user.getByLabel('Role').locator('option').allTextContents(), ['Owner', 'Admin', 'Waiter', 'Accountant', 'Cashier']);
    await user.getByLabel('Username').fill('ravi');
    await user.getByLabel('PIN', { exact: true }).fill('4321');
    await user.getByRole('button', { name: 'Save' }).click();
    await page.getByText('User saved. Synced to account when online.').waitFor();
    await page.getByRole('cell', { name: 'ravi' }).click();
    assert.equal(await user.getByLabel('New PIN (optional)').inputValue(), '');
    await user.getByLabel('Role').selectOption('accountant');
    await user.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('cell', { name: 'Accountant' }).waitFor();
    const [ravi] = (await ok(server, 'list_local_users')).filter((u) => u.name === 'ravi');
    assert.equal(await ok(server, 'verify_local_user_pin', { userId: ravi.id, pin: '4321' }), true);
    await shot(page, 'users');

    // a payment mode added, then switched off: gone from the active list
    await tab(page, 'Payment Modes').click();
    await page.getByRole('button', { name: 'Add payment mode' }).click();
    const mode = page.getByRole('dialog', { name: 'Add payment mode' });
    await mode.getByText('Code is generated from the name automatically.').waitFor();
    await mode.getByLabel('Name').fill('Paytm');
    await mode.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Payment mode added').waitFor();
    await page.getByLabel('Paytm active').click();
    await page.getByRole('row', { name: /Paytm/ }).getByText('Off').waitFor();
    const active = await ok(server, 'list_payment_modes', { activeOnly: true });
    assert.ok(active.length > 0 && !active.some((m) => m.name === 'Paytm'));
    await shot(page, 'payment-modes');

    // coupons: a buy-x-get-y without a label; its counts are whole, a point is refused at the box
    await tab(page, 'POS Coupons').click();
    await page.getByRole('cell', { name: 'B2G1' }).waitFor();
    await page.getByRole('button', { name: 'Add coupon' }).click();
    const coupon = page.getByRole('dialog', { name: 'Add POS coupon' });
    await coupon.getByLabel('Type').selectOption('bxgy');
    const buyBefore = await coupon.getByLabel('Buy qty (X)').inputValue();
    await coupon.getByLabel('Buy qty (X)').fill('2.7');
    await coupon.getByText('Whole numbers only').waitFor();
    await coupon.getByLabel('Get free (Y)').click();
    assert.equal(await coupon.getByLabel('Buy qty (X)').inputValue(), buyBefore);
    await coupon.getByLabel('Buy qty (X)').fill('3');
    await coupon.getByText('Customer pays for 3 in every group of 4 units on a line (e.g. B2G1 = buy 2 get 1 free). Leave label blank to use B3G1.').waitFor();
    await coupon.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Coupon saved').waitFor();
    await page.getByRole('cell', { name: 'B3G1' }).waitFor();
    await page.getByRole('button', { name: 'Add coupon' }).click();
    await coupon.getByLabel('Label').fill('MEGA');
    await coupon.getByLabel('Percent').fill('150');
    await coupon.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('cell', { name: '150%' }).waitFor();
    await page.getByRole('row', { name: /₹50 OFF/ }).getByRole('button', { name: 'Remove' }).click();
    await page.getByText('Coupon removed').waitFor();
    const coupons = JSON.parse(await ok(server, 'get_setting', { key: 'pos.coupons' }));
    assert.deepEqual(coupons.filter((c) => c.label === 'B3G1' || c.label === 'MEGA').map(({ id, ...c }) => (assert.match(id, /^c-\d+$/), c)), [
      { label: 'B3G1', kind: 'bxgy', value: 0, buy_qty: 3, get_qty: 1 },
      { label: 'MEGA', kind: 'pct', value: 150 },
    ]);
    assert.ok(!coupons.some((c) => c.label === '₹50 OFF'));
    await shot(page, 'coupons');

    // backups, inside the shell: the panel follows the automatic backups
    await page.addInitScript(() => {
      Object.defineProperty(window, '__LEDGORA_SHELL__', { value: Object.freeze({ host: 'window' }) });
    });
    await page.reload();
    await openSettings(page);
    await tab(page, 'Backup').click();
    await page.getByText('No backups yet').waitFor();
    const first = await ok(server, 'create_local_backup');
    await ok(server, 'test_emit_auto_backup', { status: 'partial', message: '' });
    await page.getByRole('alert').filter({ hasText: 'Auto backup failed' }).waitFor();
    await page.getByRole('cell', { name: 'local', exact: true }).waitFor();
    assert.match(first.path_or_file_id, /\.ledgorabak$/);

    // the schedule saves at once; a local backup made and restored
    await page.getByLabel('Auto backup').selectOption({ label: 'Daily' });
    await page.getByText('Auto backup turned on').waitFor();
    assert.equal((await ok(server, 'get_backup_settings')).schedule, '1d');
    await page.getByLabel('Recovery password', { exact: true }).fill(' 1234567 ');
    await page.getByRole('button', { name: 'Connect Google Drive' }).click();
    await page.getByRole('alert').getByText('Set a recovery password (at least 8 characters) before connecting Google Drive').waitFor();
    await page.getByRole('button', { name: 'Local backup' }).click();
    await page.getByText(/^Backup created: \S+\.ledgorabak$/).waitFor();
    await ok(server, 'save_party', {
      party: {
        id: '', name: 'After Backup', party_type: 'customer', gstin: null, phone: null, email: null, billing_address: null,
        shipping_address: null, state_code: null, opening_balance: 0, balance: 0, credit_limit: null, price_mode: 'retail', notes: null,
      },
    });
    await page.getByRole('button', { name: 'Restore' }).click();
    const ask = page.getByRole('dialog', { name: 'Restore backup' });
    await ask.getByText('Restore this backup? Current data will be replaced.').waitFor();
    await ask.getByRole('button', { name: 'Cancel' }).click();
    assert.equal((await ok(server, 'list_parties', { partyType: null, search: 'After Backup', limit: null })).length, 1);
    await page.getByRole('button', { name: 'Restore' }).click();
    await ask.getByRole('button', { name: 'Restore' }).click();
    await page.getByText('Backup restored — reload recommended').waitFor();
    assert.equal((await ok(server, 'list_parties', { partyType: null, search: 'After Backup', limit: null })).length, 0);
    await page.getByLabel('Retention (days / Drive keep count)').fill('');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByText('Backup settings saved').waitFor();
    assert.equal((await ok(server, 'get_backup_settings')).retention_days, 30);
    await page.getByRole('button', { name: 'List cloud backups' }).click();
    await page.getByText(/^(No cloud backup for this shop yet|Found \d+ cloud backup\(s\))$/).waitFor();

    // the Google sign-in: the password goes without its blanks; a cancel leaves no words, another failure does
    const sent = [];
    const replies = [{ err: 'Google sign-in was Cancelled' }, { err: 'network error: accounts.google.com unreachable' }];
    await page.route('**/api/invoke/connect_gdrive', (route) => {
      sent.push(route.request().postDataJSON());
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(replies.shift()) });
    });
    await page.getByLabel('Recovery password', { exact: true }).fill(' abcd1234 ');
    const answered = page.waitForResponse((r) => new URL(r.url()).pathname.endsWith('/connect_gdrive'));
    await page.getByRole('button', { name: 'Connect Google Drive' }).click();
    await answered;
    await page.getByRole('button', { name: 'Connect Google Drive' }).and(page.locator(':not([disabled])')).waitFor();
    assert.deepEqual(sent, [{ recoveryPassword: 'abcd1234' }]);
    assert.equal(await page.locator('.settings-messages .alert').count(), 0);
    await page.getByRole('button', { name: 'Connect Google Drive' }).click();
    await page.getByRole('alert').getByText('network error: accounts.google.com unreachable').waitFor();

    // a cloud restore whose follow-up sync fails still reports the restore
    const cloudFile = { id: 'cb-1', company_id: '', filename: 'shop-2026-12-01.ledgorabak', size_bytes: 2048, created_at: '2026-12-01T10:30:00.000Z', key_id: null };
    const fulfil = (body) => (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
    await page.route('**/api/invoke/list_cloud_backups', fulfil({ ok: [cloudFile] }));
    await page.route('**/api/invoke/restore_cloud_backup', fulfil({ ok: { id: 'r1', company_id: '', created_at: '', destination: 'cloud', path_or_file_id: 'cb-1', size_bytes: 2048, status: 'ok' } }));
    await page.route('**/api/invoke/sync_now', fulfil({ err: 'network error: the portal did not answer' }));
    await page.getByRole('button', { name: 'List cloud backups' }).click();
    await page.getByText('Found 1 cloud backup(s)').waitFor();
    await page.getByRole('row', { name: /shop-2026-12-01\.ledgorabak/ }).getByRole('button', { name: 'Restore' }).click();
    await ask.getByText(/^Restore this cloud backup\? Current shop data will be replaced\./).waitFor();
    await ask.getByRole('button', { name: 'Restore' }).click();
    await page.getByText('Cloud backup restored — press Sync now so live cloud matches this shop').waitFor();
    await shot(page, 'backup');
    assert.deepEqual(realProblems(page), []);

  } finally {
    await runCleanup(cleanup);
  }
});

test('live sync switch, clearing the data and deleting the shop', async () => {
  const cleanup = [];
  try {
    const { portal, server, page } = await startShop(cleanup, { email: 'owner@sync-shop.in', password: 'counter-2024', label: 'Retail', type: 'retail', name: 'Sync Shop' });
    await page.waitForURL('**/app/dashboard');
    await openSettings(page);

    await tab(page, 'Sync').click();
    const live = page.getByRole('switch', { name: 'Live sync' });
    await live.waitFor();
    if (!(await live.isChecked())) {
      await live.click();
      await page.getByText('Live sync on — changes push after you save').waitFor();
    }
    // On: stored "1", or never stored (live sync is on by default).
    assert.ok([null, '1'].includes(await ok(server, 'get_setting', { key: 'sync.live_enabled' })));
    // The live push may already have synced with the portal by now.
    await page.getByText(/^Last sync: /).waitFor();
    await page.getByText(/^Status: (Waiting \/ offline|Live)/).waitFor();
    await live.click();
    await page.getByText('Live sync off — use Sync now when you want').waitFor();
    await page.getByText('Status: Paused').waitFor();
    await page.getByText('Live sync is off on this PC. Sales stay local until you tap Sync now.').waitFor();
    assert.equal(await ok(server, 'get_setting', { key: 'sync.live_enabled' }), '0');
    await shot(page, 'sync');

    // a shop that synced shows when
    await page.route('**/api/invoke/get_sync_status', (route) => route.fulfill({
      status: 200, contentType: 'application/json',
      body: JSON.stringify({ ok: {
        organization_id: 'org-1', cursor: '2026-12-01T10:30:00.000Z', last_at: '2026-12-01T10:30:00.000Z', this_pc: '5e6f7a8b',
        pcs_behind: [{ pc: '1a2b3c4d', release: '', address: '192.168.1.23', seen_at: '2026-12-01T10:29:00.000Z' }],
        came_back: ['payment of 250.00 of 2026-11-30'],
      } }),
    }));
    await tab(page, 'Backup').click();
    await tab(page, 'Sync').click();
    await page.getByText(/^Last sync: .*Dec.*2026/).waitFor();
    // a PC on an older release, and the rows that came back after this PC's update
    await page.getByText('This PC: 5e6f7a8b').waitFor();
    await page.getByRole('alert', { name: 'PCs on an older release' }).getByText(/^PC 1a2b3c4d at 192\.168\.1\.23 runs an older Ledgora — last tried to sync .*Dec.*2026/).waitFor();
    await page.getByRole('status', { name: 'Rows that came back' }).getByText('payment of 250.00 of 2026-11-30').waitFor();
    await shot(page, 'sync-behind');

    // "Sync now": the switch waits while it runs; its outcome and a failure are shown
    let release;
    const gate = new Promise((r) => (release = r));
    const outcomes = [
      { ok: { ok: true, message: 'Synced 3 rows', organization_id: 'org-1', pushed: { parties: 3 }, pulled: {}, cursor: '2026-12-01T10:31:00.000Z' } },
      { err: 'network error: the portal did not answer' },
    ];
    await page.route('**/api/invoke/sync_now', async (route) => {
      const body = outcomes.shift();
      if (body.ok) await gate;
      await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
    });
    await page.getByRole('button', { name: 'Sync now' }).click();
    await page.getByText(/^Status: \w.* \(syncing…\)$/).waitFor();
    assert.equal(await live.isDisabled(), true);
    release();
    await page.getByRole('status').getByText('Synced', { exact: true }).waitFor();
    await page.waitForFunction(() => !document.querySelector('[role=switch]').disabled);
    await page.getByRole('button', { name: 'Sync now' }).click();
    await page.getByRole('alert').getByText('network error: the portal did not answer').waitFor();
    await page.unroute('**/api/invoke/sync_now');
    await page.unroute('**/api/invoke/get_sync_status');

    await ok(server, 'save_party', {
      party: {
        id: '', name: 'Old Customer', party_type: 'customer', gstin: null, phone: null, email: null, billing_address: null,
        shipping_address: null, state_code: null, opening_balance: 0, balance: 0, credit_limit: null, price_mode: 'retail', notes: null,
      },
    });
    await tab(page, 'Clear data').click();
    const clearButton = page.getByRole('button', { name: 'Clear company data' });
    const field = page.getByLabel('Type company name to confirm (Sync Shop)');
    await field.fill('   ');
    assert.equal(await clearButton.isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Delete shop permanently' }).isDisabled(), true);

    // a wrong name is the back end's refusal; the typed text stays
    await field.fill('Other Shop');
    await clearButton.click();
    const ask = page.getByRole('dialog', { name: 'Clear company data' });
    await ask.getByText(/^This will delete invoices, parties, items, and payments\./).waitFor();
    await ask.getByRole('button', { name: 'Clear data' }).click();
    await page.getByRole('alert').waitFor();
    assert.equal(await field.inputValue(), 'Other Shop');
    assert.equal((await ok(server, 'list_parties', { partyType: null, search: 'Old Customer', limit: null })).length, 1);

    // leaving with a typed confirmation asks first
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Parties' }).click();
    const leave = page.getByRole('dialog', { name: 'Leave without saving?' });
    await leave.getByText('Typed confirmation will be cleared if you leave this page.').waitFor();
    await leave.getByRole('button', { name: 'Stay' }).click();

    await field.fill('Sync Shop');
    await clearButton.click();
    await ask.getByRole('button', { name: 'Clear data' }).click();
    await page.getByText(/^Company data cleared\. Your previous shop is kept as a cloud backup\./).waitFor();
    assert.equal(await field.inputValue(), '');
    assert.equal((await ok(server, 'list_parties', { partyType: null, search: 'Old Customer', limit: null })).length, 0);
    await shot(page, 'clear-data');

    const companiesBefore = await ok(server, 'list_companies');
    await page.getByLabel('Type shop name to confirm delete (Sync Shop)').fill('Sync Shop');
    await page.getByRole('button', { name: 'Delete shop permanently' }).click();
    const del = page.getByRole('dialog', { name: 'Delete shop permanently' });
    await del.getByText(/^Permanently delete this shop on this PC and in the cloud\?/).waitFor();
    await del.getByRole('button', { name: 'Delete shop' }).click();
    await page.waitForURL((url) => !url.pathname.startsWith('/app'));
    const companiesAfter = await ok(server, 'list_companies');
    assert.equal(companiesAfter.length, companiesBefore.length - 1);
    assert.deepEqual(realProblems(page).filter((p) => !/get_sync_status|sync_now|sync_push/.test(p)), []);
  } finally {
    await runCleanup(cleanup);
  }
});

test('a restaurant has no coupons tab and waiters; a client PC sees only its printers', async () => {
  const cleanup = [];
  try {
    fakeLpstat(cleanup);
    const { server, page } = await startShop(cleanup, { email: 'owner@settings-cafe.in', password: 'counter-2024', label: 'Restaurant', type: 'restaurant', name: 'Settings Cafe' });
    await page.waitForURL('**/app/**');
    await openSettings(page);
    await page.getByText('Shop setup, printers, sync & backup').waitFor();
    assert.deepEqual(await page.getByRole('tab').allTextContents(),
      ['Business', 'Bill look', 'Printers', 'Users', 'Payment Modes', 'Sync', 'Backup', 'Clear data']);
    await tab(page, 'Users').click();
    await page.getByRole('button', { name: 'Add user' }).click();
    const user = page.getByRole('dialog', { name: 'Local user' });
    assert.equal(await user.getByLabel('Role').inputValue(), 'waiter');
    assert.deepEqual(await user.getByLabel('Role').locator('option').allTextContents(), ['Owner', 'Admin', 'Waiter']);
    await user.getByRole('button', { name: 'Cancel' }).click();

    // the same shop opened as a client PC's shop user
    const [cafe] = await ok(server, 'list_companies');
    const answer = (body) => (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: body }) });
    await page.route('**/api/invoke/get_install_role', answer('client'));
    await page.route('**/api/invoke/get_shop_user_session', answer({
      user_id: 'u1', name: 'Asha', role: 'owner', org_id: cafe.id, org_name: 'Settings Cafe', business_type: 'restaurant', server_ip: '127.0.0.1',
    }));
    await page.reload();
    await page.waitForURL('**/app/**');
    await openSettings(page);
    assert.deepEqual(await page.getByRole('tab').allTextContents(), ['Printers']);
    await page.getByText('No printer profiles').waitFor();
    await shot(page, 'client');
  } finally {
    await runCleanup(cleanup);
  }
});
