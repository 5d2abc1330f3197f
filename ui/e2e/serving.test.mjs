// The loopback server as a browser meets it: the token guard, the page under
// any route, the content types of its files, and the event stream reaching a
// listener of the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, openBrowser, runCleanup, startLedgora } from './harness.mjs';

test('without the token the back end refuses; with it the command answers', async () => {
  const cleanup = [];
  try {
    const server = await startLedgora(cleanup);
    const call = (headers) => fetch(`${server.origin}/api/invoke/get_install_role`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...headers },
      body: '{}',
    });
    for (const headers of [{}, { 'X-Ledgora-Token': '' }, { 'X-Ledgora-Token': server.token.replace(/.$/, 'x') }]) {
      const refused = await call(headers);
      assert.equal(refused.status, 401, JSON.stringify(headers));
      assert.equal(await refused.text(), '');
    }
    const events = await fetch(`${server.origin}/api/events`);
    assert.equal(events.status, 401);
    const shell = await fetch(`${server.origin}/api/shell/version`, { method: 'POST' });
    assert.equal(shell.status, 401);

    const allowed = await call({ 'X-Ledgora-Token': server.token });
    assert.equal(allowed.status, 200);
    assert.deepEqual(await allowed.json(), { ok: null });

    // The page's own origin without the token fares no better.
    const { page } = await openBrowser(cleanup);
    await page.goto(`${server.origin}/`);
    const status = await page.evaluate(async () => (await fetch('/api/invoke/get_install_role', { method: 'POST' })).status);
    assert.equal(status, 401);
  } finally {
    await runCleanup(cleanup);
  }
});

test('a deep route answers the page, and its files come with their content types', async () => {
  const cleanup = [];
  try {
    const server = await startLedgora(cleanup);
    const { page } = await openBrowser(cleanup);
    const responses = [];
    page.on('response', (r) => responses.push(r));

    const doc = await page.goto(`${server.origin}/app/parties`);
    assert.equal(doc.status(), 200);
    assert.equal(doc.headers()['content-type'], 'text/html; charset=utf-8');
    assert.match(doc.headers()['content-security-policy'], /^default-src 'self'; script-src 'self'/);
    // No token in this tab: the page shows its start, not an error.
    await page.locator('#root *').first().waitFor();

    const typeOf = (pattern) => responses.filter((r) => pattern.test(new URL(r.url()).pathname))
      .map((r) => [new URL(r.url()).pathname, r.status(), r.headers()['content-type']]);
    const css = typeOf(/\.css$/);
    const js = typeOf(/\.js$/);
    assert.ok(css.length > 0, 'the page loads a stylesheet');
    assert.ok(js.length > 0, 'the page loads a script');
    for (const [p, s, type] of css) assert.deepEqual([p, s, type], [p, 200, 'text/css; charset=utf-8']);
    for (const [p, s, type] of js) assert.deepEqual([p, s, type], [p, 200, 'text/javascript; charset=utf-8']);

    // A stylesheet fetched on its own, and a missing file with an extension.
    const sheet = await fetch(`${server.origin}${css[0][0]}`);
    assert.equal(sheet.status, 200);
    assert.equal(sheet.headers.get('content-type'), 'text/css; charset=utf-8');
    assert.match(await sheet.text(), /\{/);
    assert.equal((await fetch(`${server.origin}/assets/missing-file.css`)).status, 404);

    const failed = responses.filter((r) => r.status() >= 400 && !new URL(r.url()).pathname.startsWith('/api/'));
    assert.deepEqual(failed.map((r) => r.url()), []);
  } finally {
    await runCleanup(cleanup);
  }
});

test('an event the back end emits reaches the listener of the page', async () => {
  const cleanup = [];
  try {
    const server = await startLedgora(cleanup);
    const { page } = await openBrowser(cleanup);
    // What the window injects: the automatic-backup notice listens only inside the shell.
    await page.addInitScript(() => {
      Object.defineProperty(window, '__LEDGORA_SHELL__', { value: Object.freeze({ host: 'window' }) });
    });
    const stream = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/events');
    await page.goto(server.launchUrl);
    await page.getByRole('heading', { name: 'How will this PC be used?' }).waitFor();
    const events = await stream;
    assert.equal(events.status(), 200);
    assert.equal(events.headers()['content-type'], 'text/event-stream');

    assert.deepEqual(await invoke(server, 'test_emit_auto_backup', { status: 'error', message: 'Disk full on D:' }),
      { ok: null });
    const toast = page.getByRole('alert').filter({ hasText: 'Disk full on D:' });
    await toast.waitFor();

    // A backup that went fine shows nothing.
    await invoke(server, 'test_emit_auto_backup', { status: 'ok', message: 'Backed up' });
    await invoke(server, 'test_emit_auto_backup', { status: 'partial', message: '' });
    await page.getByRole('alert').filter({ hasText: 'Auto backup failed' }).waitFor();
    assert.equal(await page.getByText('Backed up').count(), 0);
  } finally {
    await runCleanup(cleanup);
  }
});

test('a second page starts without the storage, cookies and permissions of the first', async () => {
  const cleanup = [];
  try {
    const server = await startLedgora(cleanup);
    const first = await openBrowser(cleanup);
    await first.context.grantPermissions(['clipboard-read'], { origin: server.origin });
    await first.page.goto(server.launchUrl);
    await first.page.getByRole('heading', { name: 'How will this PC be used?' }).waitFor();
    const set = await first.page.evaluate(async () => {
      localStorage.setItem('left-behind', '1');
      document.cookie = 'left-behind=1; max-age=600';
      return {
        local: localStorage.getItem('left-behind'),
        cookie: document.cookie,
        clipboard: (await navigator.permissions.query({ name: 'clipboard-read' })).state,
      };
    });
    assert.deepEqual(set, { local: '1', cookie: 'left-behind=1', clipboard: 'granted' });

    const { page } = await openBrowser(cleanup);
    await page.goto(`${server.origin}/`);
    await page.locator('#root *').first().waitFor();
    const found = await page.evaluate(async () => ({
      local: localStorage.length,
      session: sessionStorage.length,
      cookie: document.cookie,
      clipboard: (await navigator.permissions.query({ name: 'clipboard-read' })).state,
    }));
    assert.deepEqual(found, { local: 0, session: 0, cookie: '', clipboard: 'prompt' });
  } finally {
    await runCleanup(cleanup);
  }
});
