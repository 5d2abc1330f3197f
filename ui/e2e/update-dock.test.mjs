// The update dock in the window: the portal stand-in serves a manifest and a
// signed update over HTTPS with a throw-away certificate, and the window's
// updater is pointed at it (and at a fake installer and a fake opener)
// through its installation preferences. The manifest alone offers a
// download; a package whose signature was made over other bytes is refused
// and the dock falls back to the manifest's download address; a correctly
// signed one reaches the fake installer. Screens are
// kept as build/e2e/update-dock*.png.
import assert from 'node:assert/strict';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { runCleanup, screenshotPath, startUpdatePortal, startWindowSession, startXvfb, tempDir } from './harness.mjs';
import { by } from './webdriver.mjs';

const PACKAGE = Buffer.from('!<arch>\ndebian-binary   0 0 0 644 4 `\n2.0\nLedgora 0.3.0');

function missingTool() {
  for (const tool of ['Xvfb', 'WebKitWebDriver', 'openssl', 'sqlite3']) {
    try {
      execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' });
    } catch {
      return `${tool} is not installed`;
    }
  }
  return false;
}

/** A throw-away minisign key pair: the key setting and a signer of "ED" signatures. */
function minisignKeys() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyId = randomBytes(8);
  const idText = Buffer.from(keyId).reverse().toString('hex').toUpperCase();
  const keyFile = `untrusted comment: minisign public key ${idText}\n` +
    `${Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64')}\n`;
  const signFile = (data) => {
    const digest = createHash('blake2b512').update(data).digest();
    const signature = sign(null, digest, privateKey);
    const trusted = 'timestamp:1\tfile:ledgora.deb';
    const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
    const text = 'untrusted comment: signature from minisign secret key\n' +
      `${Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64')}\n` +
      `trusted comment: ${trusted}\n${global.toString('base64')}\n`;
    return Buffer.from(text).toString('base64');
  };
  return { setting: Buffer.from(keyFile).toString('base64'), signFile };
}

/** The window's picture, once the last change has been painted. */
async function shotOf(s, name) {
  await new Promise((resolve) => setTimeout(resolve, 500));
  await s.screenshot(screenshotPath(name));
}

function sqlText(text) {
  return `'${text.replaceAll("'", "''")}'`;
}

test('the dock offers the manifest as a download, refuses a bad signature for the download page and installs a good one',
  { skip: missingTool() }, async () => {
    const cleanup = [];
    try {
      const work = tempDir(cleanup, 'updates');
      const updates = join(work, 'updates');
      mkdirSync(join(updates, 'downloads'), { recursive: true });
      writeFileSync(join(updates, 'downloads', 'ledgora_0.3.0_amd64.deb'), PACKAGE);
      execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
        '-keyout', join(work, 'key.pem'), '-out', join(work, 'cert.pem'), '-days', '2', '-subj', '/CN=127.0.0.1',
        '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
      const portal = await startUpdatePortal(cleanup, {
        updatesDir: updates, certFile: join(work, 'cert.pem'), keyFile: join(work, 'key.pem'),
      });
      const packageUrl = `${portal.updatesUrl}/downloads/ledgora_0.3.0_amd64.deb`;
      const keys = minisignKeys();
      const offer = (signature) => writeFileSync(join(updates, 'update.json'), JSON.stringify({
        version: '0.3.0', notes: 'Faster bills and a new dock', pub_date: '2026-12-01T00:00:00Z', url: packageUrl, signature,
      }));
      writeFileSync(join(updates, 'downloads', 'latest.json'), JSON.stringify({ version: '0.3.0', deb: { url: packageUrl } }));

      // The opener and the installer are fakes that write down what they were given.
      const bin = join(work, 'bin');
      mkdirSync(bin);
      writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\necho "$1" >> '${join(work, 'opened')}'\n`);
      chmodSync(join(bin, 'xdg-open'), 0o755);
      const installer = join(work, 'fake-installer');
      writeFileSync(installer, `#!/bin/sh\ncp "$2" '${join(work, 'installed.deb')}'\n`);
      chmodSync(installer, 0o755);

      const dataDir = tempDir(cleanup, 'update-data');
      const prefs = {
        'updater.portal_url': portal.updatesUrl,
        'updater.pubkey': keys.setting,
        'updater.ca_file': join(work, 'cert.pem'),
        'updater.installer': JSON.stringify([installer, 'install', '{file}']),
      };
      execFileSync('sqlite3', [join(dataDir, 'ledgora_app.db'),
        'CREATE TABLE IF NOT EXISTS app_prefs (key TEXT PRIMARY KEY, value TEXT);' +
        Object.entries(prefs).map(([k, v]) => `INSERT INTO app_prefs VALUES (${sqlText(k)}, ${sqlText(v)});`).join('')]);

      const display = await startXvfb(cleanup);
      const dialog = by.dialog('Update available');

      // No signed update: the manifest's version is offered as a download.
      let s = await startWindowSession(cleanup, { display, dataDir, pathPrefix: bin });
      await s.waitFor(dialog, 60_000);
      await s.waitFor(by.button('Download update'));
      await s.waitFor(by.text('This opens the download page. Install the new setup, then reopen Ledgora.'));
      await shotOf(s, 'update-dock-manifest.png');
      await s.click(by.button('Later'));
      await s.waitGone(dialog);
      await s.waitFor(by.button('Update 0.3.0 available'));
      await s.close();

      // A signature made over other bytes: refused, then the manifest's address opens.
      offer(keys.signFile(Buffer.concat([PACKAGE, Buffer.from('!')])));
      s = await startWindowSession(cleanup, { display, dataDir, pathPrefix: bin });
      await s.waitFor(dialog, 60_000);
      await s.waitFor(by.text('Faster bills and a new dock'));
      await s.waitFor(by.button('Update now'));
      await shotOf(s, 'update-dock.png');
      await s.click(by.button('Update now'));
      await s.waitGone(dialog, 30_000);
      assert.equal(readFileSync(join(work, 'opened'), 'utf8'), `${packageUrl}\n`);
      assert.equal(existsSync(join(work, 'installed.deb')), false);
      // The dock now offers the download page, not an install.
      await s.click(by.button('Update 0.3.0 available'));
      await s.waitFor(by.button('Download update'));
      await s.waitFor(by.text('This opens the download page. Install the new setup, then reopen Ledgora.'));
      await shotOf(s, 'update-dock-download.png');
      await s.close();

      // A good signature: the package reaches the installer, then the program restarts.
      offer(keys.signFile(PACKAGE));
      s = await startWindowSession(cleanup, { display, dataDir, pathPrefix: bin });
      await s.waitFor(dialog, 60_000);
      await s.click(by.button('Update now'));
      const end = Date.now() + 30_000;
      while (!existsSync(join(work, 'installed.deb')) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
      assert.deepEqual(readFileSync(join(work, 'installed.deb')), PACKAGE);
    } finally {
      await runCleanup(cleanup);
    }
  });
