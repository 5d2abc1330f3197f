import { describe, expect, it } from 'vitest';
import { autoBackupNoticeText } from './BackupNotice';
import { indicatorView } from './SyncIndicator';

describe('sync indicator', () => {
  const base = { busy: false, liveSyncEnabled: true, syncLive: true, syncError: null, serverLine: null };

  it.each([
    [{ busy: true }, 'Syncing to cloud…', 'Syncing'],
    [{ liveSyncEnabled: false }, 'Live sync off — use Sync now in Settings', 'Live sync off'],
    [{}, 'Live cloud sync', 'Live cloud sync'],
    [{ syncLive: false, syncError: ' network error: offline ' }, 'network error: offline', 'Cloud sync offline'],
    [{ syncLive: false, syncError: '  ' }, 'Not syncing — check your internet', 'Cloud sync offline'],
  ])('%j reads %j', (over, text, label) => {
    const view = indicatorView({ ...base, ...over });
    expect(view.text).toBe(text);
    expect(view.tooltip).toBe(text);
    expect(view.ariaLabel).toBe(label);
  });

  it('adds the server line to the tooltip and label on a server PC', () => {
    const view = indicatorView({ ...base, serverLine: 'Server IP 192.168.1.5' });
    expect(view.tooltip).toBe('Live cloud sync · Server IP 192.168.1.5');
    expect(view.ariaLabel).toBe('Live cloud sync, Server IP 192.168.1.5');
  });

  it('colours the dot by live and on', () => {
    expect(indicatorView(base).dot).toBe('live');
    expect(indicatorView({ ...base, syncLive: false }).dot).toBe('down');
    expect(indicatorView({ ...base, liveSyncEnabled: false, syncLive: true }).dot).toBe('off');
  });
});

describe('backup notice', () => {
  it.each([
    [{ status: 'partial', message: '' }, 'Auto backup failed'],
    [{ status: 'error', message: ' Drive upload failed ' }, 'Drive upload failed'],
    [{ status: 'ok', message: 'done' }, null],
    [null, null],
  ])('%j shows %j', (payload, text) => {
    expect(autoBackupNoticeText(payload)).toBe(text);
  });
});

describe('error page detail', () => {
  it('shows a router response status text, else its data, else the fallback', async () => {
    const { errorDetail } = await import('./ErrorPage');
    const response = (status: number, statusText: string, body: unknown) => ({ status, statusText, data: body, internal: false });
    const { isRouteErrorResponse } = await import('react-router');
    const notFound = response(404, 'Not Found', 'x');
    expect(isRouteErrorResponse(notFound)).toBe(true);
    expect(errorDetail(notFound)).toBe('Not Found');
    expect(errorDetail(response(500, '', 'shop file is locked'))).toBe('shop file is locked');
    expect(errorDetail(response(500, '', null))).toBe('Something went wrong');
    expect(errorDetail(new Error('render failed'))).toBe('render failed');
    expect(errorDetail(42)).toBe('Something went wrong');
  });
});

describe('sidebar brand logo', () => {
  it('uses a data-URL image logo and the built-in logo for a file path', async () => {
    const { brandLogo } = await import('./Sidebar');
    expect(brandLogo('data:image/png;base64,AAAA')).toBe('data:image/png;base64,AAAA');
    expect(brandLogo('C:/logos/shop.png')).toBe('/logo.svg');
    expect(brandLogo(null)).toBe('/logo.svg');
  });
});
