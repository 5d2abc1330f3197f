// A fresh PC in a real browser: role "Server", sign-in at the portal
// stand-in, business type "Retail", a new shop, and the retail frame on
// /app/dashboard. The portal runs on a free port, handed to the page with
// `ledgora --serve --portal-url`.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, openBrowser, portalToken, runCleanup, screenshotPath, startLedgora, startPortal } from './harness.mjs';

const EMAIL = 'owner@cornerstore.in';
const PASSWORD = 'counter-2024';
const SHOP = 'Corner Store';
const RETAIL_LINKS = ['Dashboard', 'Sale', 'Purchase', 'Inventory', 'Parties', 'Payments', 'POS', 'Reports', 'Tools',
  'Settings'];

const path = (page) => new URL(page.url()).pathname;

async function portalShops(portalUrl) {
  const token = await portalToken(portalUrl, EMAIL, PASSWORD);
  const list = await fetch(`${portalUrl}/api/organizations`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(list.status, 200);
  return (await list.json()).organizations;
}

test('a fresh PC walks Server, sign-in, Retail and a new shop to the dashboard', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);

    assert.ok(server.launchUrl.endsWith(`&ledgora-portal=${encodeURIComponent(portal.url)}`), server.launchUrl);

    // The launch: the fragment is read and removed, a fresh PC asks for its role.
    await page.goto(server.launchUrl);
    await page.getByRole('heading', { name: 'How will this PC be used?' }).waitFor();
    assert.equal(path(page), '/setup-role');
    assert.equal(new URL(page.url()).hash, '');

    await page.getByRole('button', { name: 'Server', exact: true }).click();
    await page.waitForURL('**/sign-in');
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    await page.getByText('This PC is installed as server.').waitFor();
    assert.deepEqual(await invoke(server, 'get_install_role'), { ok: 'server' });

    // A short password: the portal's refusal reaches the form as it was said.
    await page.getByRole('button', { name: 'Server', exact: true }).click();
    await page.getByLabel('Email').fill(`  ${EMAIL}  `);
    await page.getByLabel('Password').fill('short');
    await page.getByRole('button', { name: 'Sign in' }).click();
    assert.equal(await page.getByRole('alert').textContent(),
      'account error: sign-in refused: password must be at least 8 characters');
    assert.equal(path(page), '/sign-in');

    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.waitForURL('**/business-type');
    await page.getByRole('heading', { name: 'What kind of business is this?' }).waitFor();

    await page.getByRole('button', { name: 'Retail', exact: true }).click();
    await page.getByRole('heading', { name: 'Your retail shops' }).waitFor();
    assert.equal(path(page), '/');
    await page.getByText('No retail shops yet. Create one to get started.').waitFor();

    await page.getByRole('button', { name: 'Create retail company' }).click();
    await page.getByRole('heading', { name: 'New retail company' }).waitFor();
    assert.equal(await page.getByLabel('State').inputValue(), '29');
    await page.getByLabel('Business name').fill(SHOP);
    await page.getByRole('button', { name: 'Create & open' }).click();

    // The retail frame.
    await page.waitForURL('**/app/dashboard');
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor();
    await page.getByText(SHOP, { exact: true }).first().waitFor();
    const nav = page.getByRole('navigation', { name: 'Main' });
    assert.deepEqual(await nav.getByRole('link').allTextContents(), RETAIL_LINKS);
    assert.equal(await nav.getByRole('link', { name: 'Dashboard' }).getAttribute('aria-current'), 'page');
    assert.equal(await nav.getByRole('link', { name: 'Sale' }).getAttribute('aria-current'), null);
    assert.equal(await page.title(), 'Ledgora');
    assert.match(await page.getByRole('banner').textContent(), /Ledgora/);
    await nav.getByText('server', { exact: true }).waitFor();
    await nav.getByText(EMAIL, { exact: true }).waitFor();
    await nav.getByRole('button', { name: 'Switch company' }).waitFor();
    // The PC became a signed-in server on this run: its LAN address is looked up without a restart.
    await page.getByRole('banner').locator('.sync-server').filter({ hasText: /^Server IP \d+\.\d+\.\d+\.\d+$/ }).waitFor();
    await page.screenshot({ path: screenshotPath('browser-dashboard.png') });

    // The shop went to the portal named on the command line, and is open here.
    const shops = await portalShops(portal.url);
    assert.deepEqual(shops.map((s) => [s.name, s.business_type]), [[SHOP, 'retail']]);
    const listed = await invoke(server, 'list_companies');
    assert.deepEqual(listed.ok.map((c) => c.name), [SHOP]);

    // A reload keeps the token and the portal of this window.
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor();
    assert.equal(path(page), '/app/dashboard');
    await page.getByRole('navigation', { name: 'Main' }).getByText(EMAIL, { exact: true }).waitFor();

    assert.deepEqual(page.problems, []);
    // With a shop open and the event stream connected, SIGTERM still ends the server cleanly.
    assert.equal(await server.child.stop(), 0, server.child.stderr);
  } finally {
    await runCleanup(cleanup);
  }
});
