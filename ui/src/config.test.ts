import { describe, expect, it } from 'vitest';
import { normalizePortalAddress, portalBaseForClient } from './config';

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
