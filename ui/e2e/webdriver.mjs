// A small W3C WebDriver client over fetch, enough to drive the window through
// WebKitGTK's own driver (WebKitWebDriver): a session, elements found by
// XPath, clicks, keys, scripts and screenshots. The locator helpers below
// build the XPath for what the browser tests find by role, label or text.
import { writeFileSync } from 'node:fs';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const WAIT_MS = 15_000;
const POLL_MS = 100;

export const Keys = { ENTER: '\uE007', ESCAPE: '\uE00C' };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** One command to the driver; resolves with the answer's value, or throws the driver's error. */
export async function driverCall(base, method, path, body, signal = undefined) {
  const res = await fetch(base + path, {
    method,
    signal,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    throw new Error(`${method} ${path}: HTTP ${res.status}, not JSON: ${text.slice(0, 200)}`);
  }
  if (res.status !== 200) {
    const v = answer.value ?? {};
    const e = new Error(`${method} ${path}: ${v.error ?? res.status}: ${v.message ?? text}`);
    e.code = v.error;
    throw e;
  }
  return answer.value;
}

// --- locators ----------------------------------------------------------------

/** An XPath string literal for any text. */
export function xpathLiteral(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text.split("'").map((p) => `'${p}'`).join(`, "'", `)})`;
}

const named = (name) => `(normalize-space()=${xpathLiteral(name)} or @aria-label=${xpathLiteral(name)})`;

export const by = {
  /** A button by its text or its label. */
  button: (name) => `//button[${named(name)}]`,
  /** A button whose text starts with prefix. */
  buttonStarting: (prefix) => `//button[starts-with(normalize-space(), ${xpathLiteral(prefix)})]`,
  link: (name) => `//a[${named(name)}]`,
  heading: (name) => `//*[self::h1 or self::h2 or self::h3][normalize-space()=${xpathLiteral(name)}]`,
  /** An input, select or text area by its label (a <label for> or aria-label). */
  field: (label) => {
    const l = xpathLiteral(label);
    return `//*[(self::input or self::select or self::textarea) and (@aria-label=${l} or @id=//label[normalize-space()=${l}]/@for)]`;
  },
  /** The innermost element whose whole text is text. */
  text: (text) => {
    const l = xpathLiteral(text);
    return `//*[normalize-space()=${l}][not(*[normalize-space()=${l}])]`;
  },
  /** An element with an aria-label, within which more may be looked up. */
  labelled: (label) => `//*[@aria-label=${xpathLiteral(label)}]`,
  dialog: (name) => `//*[@role='dialog'][@aria-label=${xpathLiteral(name)} or @aria-labelledby=//*[normalize-space()=${xpathLiteral(name)}]/@id]`,
};

// --- elements and sessions -------------------------------------------------------

const SHOWN_SCRIPT = `
  const found = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
  const shown = [];
  for (let i = 0; i < found.snapshotLength; i++) {
    const el = found.snapshotItem(i);
    const box = el.getBoundingClientRect();
    if (box.width > 0 && box.height > 0 && getComputedStyle(el).visibility !== 'hidden') shown.push(el);
  }
  return shown;`;

export class Element {
  constructor(session, id, xpath) {
    this.session = session;
    this.id = id;
    this.xpath = xpath;
  }

  cmd(method, path, body) {
    return this.session.cmd(method, `/element/${this.id}${path}`, body);
  }

  click() {
    return this.cmd('POST', '/click', {});
  }

  /** The element's text as the page holds it, blanks trimmed. */
  async text() {
    return String(await this.property('textContent')).trim();
  }

  property(name) {
    return this.cmd('GET', `/property/${name}`);
  }

  attribute(name) {
    return this.cmd('GET', `/attribute/${name}`);
  }

  /** Types text (with Keys) into the element, as key presses. */
  type(text) {
    return this.cmd('POST', '/value', { text });
  }

  async fill(text) {
    await this.cmd('POST', '/clear', {});
    await this.type(text);
  }
}

export class Session {
  /** A new session of the driver at base ("http://127.0.0.1:PORT"); signal may abort the wait. */
  static async create(base, capabilities, signal = undefined) {
    const value = await driverCall(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } }, signal);
    return new Session(base, value.sessionId, value.capabilities);
  }

  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  cmd(method, path, body) {
    return driverCall(this.base, method, `/session/${this.id}${path}`, body);
  }

  /** Ends the session; a window already gone is no fault. */
  async close() {
    try {
      await driverCall(this.base, 'DELETE', `/session/${this.id}`);
    } catch (e) {
      if (e.code !== 'no such window') throw e;
    }
  }

  url() {
    return this.cmd('GET', '/url');
  }

  async path() {
    return new URL(await this.url()).pathname;
  }

  navigate(url) {
    return this.cmd('POST', '/url', { url });
  }

  title() {
    return this.cmd('GET', '/title');
  }

  /** Runs a function body in the page with args; resolves with what it returns. */
  execute(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  async findAll(xpath) {
    const found = await this.cmd('POST', '/elements', { using: 'xpath', value: xpath });
    return found.map((f) => new Element(this, f[ELEMENT_KEY], xpath));
  }

  /**
   * The elements at xpath that are shown: a box of some size and not hidden,
   * as a person sees them (the driver's own "displayed" guess misses text in
   * the sidebar's footer).
   */
  async shown(xpath) {
    const found = await this.execute(SHOWN_SCRIPT, xpath);
    return found.map((f) => new Element(this, f[ELEMENT_KEY], xpath));
  }

  /** Waits for the first shown element at xpath. */
  async waitFor(xpath, timeoutMs = WAIT_MS) {
    let found = null;
    await this.waitUntil(async () => {
      [found] = await this.shown(xpath);
      return found !== undefined;
    }, `nothing shown at ${xpath}`, timeoutMs);
    return found;
  }

  /** Waits until nothing at xpath is shown. */
  waitGone(xpath, timeoutMs = WAIT_MS) {
    return this.waitUntil(async () => (await this.shown(xpath)).length === 0, `still shown: ${xpath}`, timeoutMs);
  }

  /** Polls check() until it is true; throws what after timeoutMs. */
  async waitUntil(check, what, timeoutMs = WAIT_MS) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      if (await check()) return;
      if (Date.now() > end) throw new Error(`waited ${timeoutMs} ms: ${what} (at ${await this.url()})`);
      await sleep(POLL_MS);
    }
  }

  async waitForPath(path, timeoutMs = WAIT_MS) {
    await this.waitUntil(async () => (await this.path()) === path, `the page is not at ${path}`, timeoutMs);
  }

  async click(xpath) {
    await (await this.waitFor(xpath)).click();
  }

  async fill(xpath, text) {
    await (await this.waitFor(xpath)).fill(text);
  }

  /** A PNG of the window's page, written to path. */
  async screenshot(path) {
    writeFileSync(path, Buffer.from(await this.cmd('GET', '/screenshot'), 'base64'));
  }
}
