// A shop of the account brought onto this PC from a backup file, in a real
// browser: role "Server", sign-in, "Retail", the shop (on the account, not on
// this PC), and "Restore from local file" with a file picked from outside the
// backup folder. The shop already has a backup of its own by then, as the
// automatic backup makes one: the import answers the shop's history slot, and
// the restore by that answer puts the file's data in place.
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { invoke, openBrowser, portalToken, runCleanup, screenshotPath, signInAsServer, startLedgora, startPortal, tempDir } from './harness.mjs';

const EMAIL = 'owner@cornerstore.in';
const PASSWORD = 'counter-2024';
const SHOP = 'Corner Store';
const SHOP_ID = 'corner-store-1';

/** The shop registered on the account at the portal, as another PC left it. */
async function shopOnTheAccount(portalUrl) {
  const token = await portalToken(portalUrl, EMAIL, PASSWORD);
  const made = await fetch(`${portalUrl}/api/organizations`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ id: SHOP_ID, name: SHOP, business_type: 'retail', state_code: '29' }),
  });
  assert.equal(made.status, 201);
}

const partyNames = async (server) =>
  (await invoke(server, 'list_parties', { partyType: null, search: null, limit: null })).ok.map((p) => p.name).sort();

test('a shop with a backup of its own is restored from a picked backup file on the start screen', async () => {
  const cleanup = [];
  try {
    const portal = await startPortal(cleanup);
    await shopOnTheAccount(portal.url);
    const server = await startLedgora(cleanup, { portalUrl: portal.url });
    const { page } = await openBrowser(cleanup);

    await signInAsServer(page, server, { email: EMAIL, password: PASSWORD });
    await page.getByRole('button', { name: 'Retail', exact: true }).click();
    await page.getByRole('heading', { name: 'Your retail shops' }).waitFor();
    await page.getByRole('button', { name: new RegExp(SHOP) }).click();
    await page.getByText('How should we load this shop on this PC?').waitFor();
    assert.deepEqual(await invoke(server, 'current_company_id'), { ok: SHOP_ID });

    // The file on a pen drive: a backup of this shop with Meena in it.
    const meena = await invoke(server, 'save_party', { party: { party_type: 'customer', name: 'Meena' } });
    assert.ok(meena.ok, JSON.stringify(meena));
    const taken = await invoke(server, 'create_local_backup');
    assert.ok(taken.ok, JSON.stringify(taken));
    const picked = join(tempDir(cleanup, 'pen-drive'), 'corner-store.ledgorabak');
    copyFileSync(taken.ok.path_or_file_id, picked);
    // Since then Meena is gone, and the shop's own backup is newer.
    assert.deepEqual(await invoke(server, 'delete_party', { id: meena.ok.id }), { ok: null });
    assert.ok((await invoke(server, 'create_local_backup')).ok);
    assert.deepEqual(await partyNames(server), []);

    const asked = [];
    await page.route('**/api/shell/dialog_open', (route) => {
      asked.push(route.request().postDataJSON());
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: picked }) });
    });
    await page.getByRole('button', { name: 'Restore from local file' }).click();
    try {
      await page.waitForURL('**/app/dashboard');
    } catch (e) {
      const alerts = await page.getByRole('alert').allInnerTexts().catch(() => []);
      e.message += `\n  alerts: ${JSON.stringify(alerts)}\n  command errors: ${JSON.stringify(page.commandErrors)}`;
      throw e;
    }
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor();
    assert.deepEqual(asked.map((a) => a.filters), [[{ name: 'Ledgora backup', extensions: ['ledgorabak'] }]]);
    assert.deepEqual(page.commandErrors, []);

    // The picked file's data is the shop's.
    assert.deepEqual(await partyNames(server), ['Meena']);
    await page.screenshot({ path: screenshotPath('restore-road-dashboard.png') });
    assert.deepEqual(page.problems, []);
  } finally {
    await runCleanup(cleanup);
  }
});
