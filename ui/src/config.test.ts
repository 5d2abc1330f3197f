import { afterEach, describe, expect, it, vi } from 'vitest';
import { normalizePortalAddress, portalAddress, portalBaseForClient, portalFromFragment, rememberLaunchPortal } from './config';

function fakeSessionStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

describe('portal address', () => {
  it.each([
    [undefined, 'http://localhost:3000'],
    ['   ', 'http://localhost:3000'],
    [' https://portal.example.in/// ', 'https://portal.example.in'],
    ['http://10.0.0.5:3000/', 'http://10.0.0.5:3000'],
  ])('normalises %j to %s', (configured, expected) => {
    expect(normalizePortalAddress(configured)).toBe(expected);
  });
});

describe('portalBaseForClient', () => {
  it.each([
    ['192.168.1.10 ', 'http://localhost:3000', 'http://192.168.1.10:3000'],
    ['192.168.1.10', 'HTTP://LocalHost:3000/', 'http://192.168.1.10:3000'],
    ['192.168.1.10', 'http://127.0.0.1', 'http://192.168.1.10:3000'],
    ['192.168.1.10', 'https://portal.example.in/', 'https://portal.example.in'],
    ['192.168.1.10', 'http://192.168.1.2:3000', 'http://192.168.1.2:3000'],
    ['192.168.1.10', 'http://172.20.0.9:3000/', 'http://172.20.0.9:3000'],
    ['   ', 'http://localhost:3000', 'http://localhost:3000'],
  ])('server %j with portal %s gives %s', (ip, portal, expected) => {
    expect(portalBaseForClient(ip, portal)).toBe(expected);
  });

  it('does not take a host that merely begins with localhost for this PC', () => {
    expect(portalBaseForClient('192.168.1.10', 'http://localhost.example.in')).toBe('http://localhost.example.in');
  });
});

describe('portal address of the launch', () => {
  it.each([
    ['#ledgora-token=abc&ledgora-portal=http%3A%2F%2F127.0.0.1%3A41234', 'http://127.0.0.1:41234'],
    ['#ledgora-token=abc&ledgora-portal=https%3A%2F%2Fp.in%2Fbase%2F', 'https://p.in/base'],
    ['#ledgora-portal=HTTP%3A%2F%2FLocalHost%3A3000&ledgora-token=abc', 'HTTP://LocalHost:3000'],
    ['#ledgora-token=abc&ledgora-portal=https%3A%2F%2Fp.in%2Fa%3Fb%3D1%26c%3D2', 'https://p.in/a?b=1&c=2'],
    ['#ledgora-token=abc', null],
    ['', null],
    ['#ledgora-token=abc&ledgora-portal=', null],
    ['#ledgora-token=abc&ledgora-portal=javascript%3Aalert(1)', null],
    ['#ledgora-token=abc&ledgora-portal=file%3A%2F%2F%2Fetc%2Fpasswd', null],
    ['#ledgora-token=abc&ledgora-portal=portal.example.in', null],
    ['#ledgora-token=abc&ledgora-portal=%E0%A4%A', null],
  ])('%j carries %j', (hash, expected) => {
    expect(portalFromFragment(hash)).toBe(expected);
  });

  it('is preferred over the build-time address and kept in session storage for a reload', async () => {
    const storage = fakeSessionStorage();
    vi.stubGlobal('window', { sessionStorage: storage });
    rememberLaunchPortal('#ledgora-token=abc&ledgora-portal=http%3A%2F%2F127.0.0.1%3A41234%2F');
    expect(portalAddress()).toBe('http://127.0.0.1:41234');
    expect(portalBaseForClient('192.168.1.10')).toBe('http://192.168.1.10:3000');
    expect(storage.items.get('ledgora.portal-url')).toBe('http://127.0.0.1:41234');

    vi.resetModules();  // a reload: the fragment is gone, the window's storage stays
    const reloaded = await import('./config');
    expect(reloaded.portalAddress()).toBe('http://127.0.0.1:41234');
  });

  it('goes back to the build-time address on a launch without one', () => {
    const storage = fakeSessionStorage({ 'ledgora.portal-url': 'https://old.example.in' });
    vi.stubGlobal('window', { sessionStorage: storage });
    rememberLaunchPortal('#ledgora-token=abc');
    expect(portalAddress()).toBe('http://localhost:3000');
    expect(storage.items.has('ledgora.portal-url')).toBe(false);
  });

  it('ignores a stored address that is not http(s)', async () => {
    vi.stubGlobal('window', { sessionStorage: fakeSessionStorage({ 'ledgora.portal-url': 'ftp://p.in' }) });
    const fresh = await import('./config');
    expect(fresh.portalAddress()).toBe('http://localhost:3000');
  });

  it('lives in memory for the page when session storage is unavailable', async () => {
    const fresh = await import('./config');
    expect(fresh.portalAddress()).toBe('http://localhost:3000');  // no window at all
    const throwing = {
      getItem: () => { throw new Error('denied'); },
      setItem: () => { throw new Error('denied'); },
      removeItem: () => { throw new Error('denied'); },
    };
    vi.stubGlobal('window', { sessionStorage: throwing });
    fresh.rememberLaunchPortal('#ledgora-token=abc&ledgora-portal=https%3A%2F%2Fp.in');
    expect(fresh.portalAddress()).toBe('https://p.in');
  });
});
