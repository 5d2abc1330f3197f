// What the browser tests share: the built programs as child processes (the
// portal stand-in, `ledgora --serve`, the window under Xvfb), Debian's
// Chromium driven by playwright-core, the window driven by WebKitWebDriver,
// and a small PNG reader.
//
// The paths come from the environment run.mjs sets: LEDGORA_BIN_DIR (the
// build folder) and LEDGORA_E2E_OUT (where screenshots are kept).
import assert from 'node:assert/strict';
import { execFile, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { after } from 'node:test';
import { promisify } from 'node:util';
import { inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { driverCall, Session } from './webdriver.mjs';

export const binDir = process.env.LEDGORA_BIN_DIR ?? '';
export const outDir = process.env.LEDGORA_E2E_OUT ?? join(binDir, 'e2e');
export const chromiumPath = process.env.LEDGORA_CHROMIUM ?? '/usr/bin/chromium';

const START_TIMEOUT_MS = 30_000;
const STOP_TIMEOUT_MS = 10_000;

/** A fresh temporary folder (under parent, default the system's), removed by cleanup(). */
export function tempDir(cleanup, prefix, parent = tmpdir()) {
  const dir = mkdtempSync(join(parent, `ledgora-e2e-${prefix}-`));
  cleanup.push(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

/** Runs the cleanup steps last-first; a failing step does not stop the others. */
export async function runCleanup(cleanup) {
  while (cleanup.length > 0) {
    try {
      await cleanup.pop()();
    } catch (e) {
      console.error('cleanup failed:', e);
    }
  }
}

export function screenshotPath(name) {
  mkdirSync(outDir, { recursive: true });
  return join(outDir, name);
}

/** The environment of a child: this one's, with changes (undefined removes a variable). */
function childEnv(changes) {
  const env = { ...process.env };
  for (const [k, v] of Object.entries(changes)) {
    if (v === undefined) delete env[k];
    else env[k] = v;
  }
  return env;
}

/**
 * A child process whose output is collected; firstLine() resolves with its
 * first line of standard output. stop() sends SIGTERM (then SIGKILL) and
 * resolves with the exit code or the signal's name.
 */
class Child {
  constructor(program, args, env, extraStdio = [], { input = false } = {}) {
    this.name = program.split('/').pop();
    this.stdout = '';
    this.stderr = '';
    this.proc = spawn(program, args, { env: childEnv(env), stdio: [input ? 'pipe' : 'ignore', 'pipe', 'pipe', ...extraStdio] });
    this.stdin = this.proc.stdin;
    this.exited = new Promise((resolve) => {
      this.proc.on('exit', (code, signal) => resolve(code ?? signal));
      this.proc.on('error', (e) => resolve(`could not start: ${e.message}`));
    });
    this.proc.stdout.setEncoding('utf8');
    this.proc.stderr.setEncoding('utf8');
    this.proc.stdout.on('data', (d) => (this.stdout += d));
    this.proc.stderr.on('data', (d) => (this.stderr += d));
  }

  firstLine(timeoutMs = START_TIMEOUT_MS) {
    return new Promise((resolve, reject) => {
      let settled = false;
      const settle = (fn, value) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        this.proc.stdout.off('data', check);
        fn(value);
      };
      const check = () => {
        const nl = this.stdout.indexOf('\n');
        if (nl >= 0) settle(resolve, this.stdout.slice(0, nl));
      };
      const timer = setTimeout(
        () => settle(reject, new Error(`${this.name} printed no line in ${timeoutMs} ms; stderr:\n${this.stderr}`)),
        timeoutMs);
      this.proc.stdout.on('data', check);
      this.exited.then((code) => {
        check();
        settle(reject, new Error(`${this.name} ended (${code}) before printing a line; stderr:\n${this.stderr}`));
      });
      check();
    });
  }

  async stop() {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return this.exited;
    this.proc.kill('SIGTERM');
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), STOP_TIMEOUT_MS);
    const result = await this.exited;
    clearTimeout(timer);
    return result;
  }
}

function program(name) {
  if (!binDir) throw new Error('LEDGORA_BIN_DIR is not set: run the tests through ui/e2e/run.mjs --bin BUILD_DIR');
  const path = join(binDir, name);
  if (!existsSync(path)) throw new Error(`${path} is missing: build the project first`);
  return path;
}

/** The shop's own file under a data folder (the first .db that is not the app's, the registry or the portal's). */
export function findCompanyDb(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      const found = findCompanyDb(path);
      if (found) return found;
    } else if (name.endsWith('.db') && !/app|registry|portal/i.test(name)) {
      return path;
    }
  }
  return null;
}

/** Whether the sqlite3 shell is on PATH (the walks that seed a shop's file need it). */
export const haveSqlite = () => spawnSync('sqlite3', ['-version']).status === 0;

/** Runs the sqlite3 shell's `script` on the file at `db`; fails on any error. */
export function runSqlite(db, script) {
  const run = spawnSync('sqlite3', [db], { input: script, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
}

/** The middle of `xs` (the upper one of an even count). */
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** `ledgora-portal --open-signup` on a free loopback port; resolves with its address. */
export async function startPortal(cleanup) {
  const dir = tempDir(cleanup, 'portal');
  const portal = new Child(program('ledgora-portal'),
    ['--db', join(dir, 'portal.db'), '--listen', '127.0.0.1:0', '--open-signup'], {});
  cleanup.push(() => portal.stop());
  const line = await portal.firstLine();
  const m = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
  if (!m) throw new Error(`unexpected first line of ledgora-portal: ${line}`);
  return { url: m[1], child: portal, dbPath: join(dir, 'portal.db') };
}

/**
 * `ledgora-portal` with its HTTPS updates listener serving updatesDir (with
 * the certificate and key given); resolves with both addresses.
 */
export async function startUpdatePortal(cleanup, { updatesDir, certFile, keyFile }) {
  const dir = tempDir(cleanup, 'portal');
  const portal = new Child(program('ledgora-portal'), [
    '--db', join(dir, 'portal.db'), '--listen', '127.0.0.1:0', '--open-signup', '--updates', updatesDir,
    '--tls-cert', certFile, '--tls-key', keyFile, '--tls-listen', '127.0.0.1:0'], {});
  cleanup.push(() => portal.stop());
  await portal.firstLine();
  const end = Date.now() + START_TIMEOUT_MS;
  for (;;) {
    const m = /^listening on (http:\/\/127\.0\.0\.1:\d+)\nlistening on (https:\/\/127\.0\.0\.1:\d+)\n/.exec(portal.stdout);
    if (m) return { url: m[1], updatesUrl: m[2], child: portal };
    if (Date.now() > end || portal.proc.exitCode !== null) {
      throw new Error(`ledgora-portal named no https address: ${portal.stdout}; stderr:\n${portal.stderr}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const NO_DISPLAY = { DISPLAY: undefined, WAYLAND_DISPLAY: undefined };

/**
 * `ledgora --serve --port 0` on a fresh data folder, with the test hooks on
 * and the portal at portalUrl; resolves with the page's launch URL, the
 * server's origin and its token. dataParent puts the data folder elsewhere
 * (a memory file system, for tests that write much).
 */
export async function startLedgora(cleanup, { portalUrl, dataParent } = {}) {
  const data = tempDir(cleanup, 'data', dataParent);
  const args = ['--serve', '--port', '0'];
  if (portalUrl) args.push('--portal-url', portalUrl);
  const ledgora = new Child(program('ledgora'), args,
    { ...NO_DISPLAY, LEDGORA_DATA_DIR: data, LEDGORA_TEST_HOOKS: '1' });
  cleanup.push(() => ledgora.stop());
  const launchUrl = await ledgora.firstLine();
  const m = /^(http:\/\/127\.0\.0\.1:\d+)\/#ledgora-token=([0-9a-f]{64})(&ledgora-portal=.*)?$/.exec(launchUrl);
  if (!m) throw new Error(`unexpected first line of ledgora --serve: ${launchUrl}`);
  return { launchUrl, origin: m[1], token: m[2], dataDir: data, child: ledgora };
}

/** Calls a command of the back end as the page does; resolves with the answer object. */
export async function invoke(server, name, args = {}) {
  const res = await fetch(`${server.origin}/api/invoke/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Ledgora-Token': server.token },
    body: JSON.stringify(args),
  });
  if (res.status !== 200) throw new Error(`${name} answered HTTP ${res.status}`);
  return res.json();
}

/**
 * `ledgora-cli` on a server's data folder, fed one request line per entry of
 * requests; resolves with the answers, one object per line.
 */
export async function runCli(server, requests) {
  const cli = new Child(program('ledgora-cli'), [], { ...NO_DISPLAY, LEDGORA_DATA_DIR: server.dataDir }, [], { input: true });
  return new Promise((resolve, reject) => {
    cli.exited.then((code) => {
      if (code !== 0) reject(new Error(`ledgora-cli ended (${code}); stderr:\n${cli.stderr}`));
      else resolve(cli.stdout.split('\n').filter((l) => l !== '').map((l) => JSON.parse(l)));
    });
    cli.stdin.end(requests.map((r) => JSON.stringify(r)).join('\n') + '\n');
  });
}

export const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** The start road of a fresh PC up to the business types: the server role and sign-in. */
export async function signInAsServer(page, server, { email, password }) {
  await page.goto(server.launchUrl);
  await page.getByRole('button', { name: 'Server', exact: true }).click();
  await page.waitForURL('**/sign-in');
  await page.getByRole('button', { name: 'Server', exact: true }).click();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.waitForURL('**/business-type');
}

/** The account's token at the portal. */
export async function portalToken(portalUrl, email, password) {
  const login = await fetch(`${portalUrl}/api/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  assert.equal(login.status, 200);
  return (await login.json()).token;
}

/**
 * The start road of a fresh PC in the browser: the server role, sign-in
 * against the portal, a business type (`label` on its button, `type` in
 * "Create <type> company") and a new shop called `name`, up to its opening.
 * The caller waits for the page it expects next.
 */
export async function openNewShop(page, server, { email, password, label, type, name }) {
  await signInAsServer(page, server, { email, password });
  await page.getByRole('button', { name: label, exact: true }).click();
  await page.getByRole('button', { name: `Create ${type} company` }).click();
  await page.getByLabel('Business name').fill(name);
  await page.getByRole('button', { name: 'Create & open' }).click();
}

// One Chromium per test file, started by the first test that wants a page
// and closed when the file's tests are done; a file without pages starts none.
let browserStarting = null;

function sharedBrowser() {
  if (browserStarting) return browserStarting;
  const starting = chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: CHROMIUM_FLAGS,
    timeout: START_TIMEOUT_MS,
  });
  browserStarting = starting;
  // A browser that failed to start or went away is started again by the next test.
  const forget = () => {
    if (browserStarting === starting) browserStarting = null;
  };
  starting.then((browser) => browser.on('disconnected', forget), forget);
  return starting;
}

after(async () => {
  const starting = browserStarting;
  browserStarting = null;
  const browser = await starting?.catch(() => null);
  await browser?.close();
});

/**
 * A page of 1360×860, like the window, in a context of its own in Debian's
 * Chromium (never a downloaded browser): no cookies, storage or permissions
 * from another test. Console errors and page errors are collected in
 * page.problems.
 */
export async function openBrowser(cleanup) {
  const browser = await sharedBrowser();
  const context = await browser.newContext({
    viewport: { width: 1360, height: 860 },
    acceptDownloads: true,
  });
  cleanup.push(() => context.close());
  const page = await context.newPage();
  page.setDefaultTimeout(15_000);
  page.problems = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error') page.problems.push(`console: ${msg.text()}`);
  });
  page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
  // The last command answers that were errors, for the message of a failed wait.
  page.commandErrors = [];
  page.on('response', async (response) => {
    const path = new URL(response.url()).pathname;
    if (!path.startsWith('/api/invoke')) return;
    // An error answer is a short text: big answers (lists, reports) are not fetched again.
    if (Number(response.headers()['content-length'] ?? 0) > 16_384) return;
    let text = '';
    try {
      text = await response.text();
    } catch {
      text = '(no body)';
    }
    if (response.ok() && !text.startsWith('{"err"')) return;
    page.commandErrors.push(`${path.slice('/api/invoke'.length + 1)}: ${response.status()} ${text.slice(0, 300)}`);
    if (page.commandErrors.length > 10) page.commandErrors.shift();
  });
  return { context, page };
}

/**
 * Waits for a toast of `kind` ('success' or 'error') with `text` (`exact` as
 * for getByText, `timeout` as for waitFor); a wait that
 * fails says which toasts the page showed and which commands answered errors.
 */
export async function waitForToast(page, kind, text, { exact, timeout } = {}) {
  try {
    await page.locator(`.toast-${kind}`).getByText(text, { exact }).waitFor({ timeout });
  } catch (e) {
    const shown = await page.locator('.toast').allInnerTexts().catch(() => []);
    e.message += `\n  toasts shown: ${JSON.stringify(shown)}\n  command errors: ${JSON.stringify(page.commandErrors ?? [])}`;
    throw e;
  }
}

/**
 * A portal, `ledgora --serve` on it (with `dataParent` for its data folder
 * when given) and a browser, through the start road to a new shop `shop`
 * (see openNewShop); the caller waits for the page it expects next.
 */
export async function startShop(cleanup, shop, { dataParent } = {}) {
  const portal = await startPortal(cleanup);
  const server = await startLedgora(cleanup, { portalUrl: portal.url, dataParent });
  const { page } = await openBrowser(cleanup);
  await openNewShop(page, server, shop);
  return { portal, server, page };
}

/** Xvfb (a screen of `screen` pixels) on a display it picks itself; resolves with ":N". */
export async function startXvfb(cleanup, { screen = '1600x1000' } = {}) {
  const xvfb = new Child('Xvfb', ['-displayfd', '3', '-screen', '0', `${screen}x24`, '-nolisten', 'tcp'], {},
    ['pipe']);
  cleanup.push(() => xvfb.stop());
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb named no display; stderr:\n${xvfb.stderr}`)),
      START_TIMEOUT_MS);
    xvfb.proc.stdio[3].setEncoding('utf8');
    xvfb.proc.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended (${code}); stderr:\n${xvfb.stderr}`));
    });
  });
  return display;
}

/** The window (`ledgora --screenshot PATH`) on display; resolves with its exit, output and error text. */
export async function runWindowScreenshot(cleanup, { display, shot, portalUrl }) {
  const data = tempDir(cleanup, 'window-data');
  const home = tempDir(cleanup, 'window-home');
  const args = ['--screenshot', shot];
  if (portalUrl) args.push('--portal-url', portalUrl);
  const window = new Child(program('ledgora'), args, {
    DISPLAY: display,
    WAYLAND_DISPLAY: undefined,
    LEDGORA_DATA_DIR: data,
    HOME: home,
    XDG_DATA_HOME: undefined,
    XDG_CACHE_HOME: undefined,
    XDG_CONFIG_HOME: undefined,
  });
  cleanup.push(() => window.stop());
  const timer = setTimeout(() => window.stop(), 90_000);
  const code = await window.exited;
  clearTimeout(timer);
  return { code, stdout: window.stdout, stderr: window.stderr };
}

/** A loopback port free just now. */
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * The environment of the window on display, with fresh data (unless dataDir
 * is given) and home folders; pathPrefix goes in front of PATH.
 */
function windowEnv(cleanup, display, { dataDir, pathPrefix } = {}) {
  return {
    ...(pathPrefix ? { PATH: `${pathPrefix}:${process.env.PATH ?? ''}` } : {}),
    DISPLAY: display,
    WAYLAND_DISPLAY: undefined,
    LEDGORA_DATA_DIR: dataDir ?? tempDir(cleanup, 'window-data'),
    HOME: tempDir(cleanup, 'window-home'),
    XDG_DATA_HOME: undefined,
    XDG_CACHE_HOME: undefined,
    XDG_CONFIG_HOME: undefined,
    GTK_USE_PORTAL: '0',
  };
}

/**
 * WebKitWebDriver on a free loopback port, and a session of it driving the
 * window (`ledgora --automation`) on display; resolves with the session.
 * With automation false the window is started without the flag, and the
 * wait for a session gives up after sessionTimeoutMs. dataDir and pathPrefix
 * as for windowEnv.
 */
export async function startWindowSession(cleanup, {
  display, portalUrl, automation = true, sessionTimeoutMs = undefined, driver = 'WebKitWebDriver', dataDir, pathPrefix,
}) {
  const port = await freePort();
  const driverChild = new Child(driver, [`--port=${port}`, '--host=127.0.0.1'],
    windowEnv(cleanup, display, { dataDir, pathPrefix }));
  cleanup.push(() => driverChild.stop());
  const base = `http://127.0.0.1:${port}`;
  const end = Date.now() + START_TIMEOUT_MS;
  for (;;) {
    try {
      if ((await driverCall(base, 'GET', '/status')).ready) break;
    } catch (e) {
      if (driverChild.proc.exitCode !== null) {
        throw new Error(`${driver} ended (${driverChild.proc.exitCode}); stderr:\n${driverChild.stderr}`);
      }
      if (Date.now() > end) throw new Error(`${driver} did not answer: ${e.message}; stderr:\n${driverChild.stderr}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const args = automation ? ['--automation'] : [];
  if (portalUrl) args.push('--portal-url', portalUrl);
  const session = await Session.create(base, {
    'webkitgtk:browserOptions': { binary: program('ledgora'), args },
  }, sessionTimeoutMs === undefined ? undefined : AbortSignal.timeout(sessionTimeoutMs));
  session.driver = driverChild;
  cleanup.push(() => session.close());
  return session;
}

function xdotool(display, args) {
  return promisify(execFile)('xdotool', args, { env: childEnv({ DISPLAY: display }), timeout: 20_000 });
}

/** The X id of the first shown window titled title on display (waits for one). */
export async function findWindow(display, title) {
  const { stdout } = await xdotool(display, ['search', '--sync', '--onlyvisible', '--name', `^${title}$`]);
  return stdout.trim().split('\n')[0];
}

/**
 * Answers the window's file dialog titled title under Xvfb with xdotool, as
 * a user would: the whole path typed into the name field and Enter, or
 * Escape when path is null.
 */
export async function answerFileDialog(display, title, path) {
  const run = (args) => xdotool(display, args);
  const id = await findWindow(display, title);
  await run(['windowfocus', '--sync', id]);
  if (path === null) {
    await run(['key', '--clearmodifiers', 'Escape']);
    return;
  }
  await run(['key', '--clearmodifiers', 'ctrl+a']);
  await run(['type', '--delay', '20', path]);
  await run(['key', '--clearmodifiers', 'Return']);
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/** Width, height and RGBA pixels of an 8-bit RGB or RGBA, non-interlaced PNG. */
export function readPng(path) {
  const file = readFileSync(path);
  if (file.subarray(0, 8).toString('latin1') !== '\x89PNG\r\n\x1a\n') throw new Error(`${path} is not a PNG`);
  let at = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at);
    const type = file.subarray(at + 4, at + 8).toString('latin1');
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = { 2: 3, 6: 4 }[colour] ?? 0;
      if (depth !== 8 || channels === 0 || interlace !== 0) throw new Error(`${path}: unsupported PNG layout`);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? row[i - channels] : 0;
      const upLeft = i >= channels ? up[i - channels] : 0;
      const predictor = [0, left, up[i], (left + up[i]) >> 1, paeth(left, up[i], upLeft)][filter];
      if (predictor === undefined) throw new Error(`${path}: bad PNG filter ${filter}`);
      row[i] = (src[i] + predictor) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4, 0xff);
  for (let p = 0; p < width * height; p++) rows.copy(rgba, p * 4, p * channels, p * channels + channels);
  return { width, height, rgba };
}

/** How many colours a picture has, and the share of its commonest colour. */
export function colourSpread({ width, height, rgba }) {
  const counts = new Map();
  for (let p = 0; p < width * height; p++) {
    const c = rgba.readUInt32BE(p * 4);
    counts.set(c, (counts.get(c) ?? 0) + 1);
  }
  return { colours: counts.size, commonestShare: Math.max(...counts.values()) / (width * height) };
}
