import { describe, expect, it } from 'vitest';
import {
  DOWNLOAD_PAGE,
  compareVersions,
  dockButtonView,
  downloadPageUpdate,
  downloadProgressText,
  isNewerVersion,
  isSignatureFailure,
  manifestUpdate,
  shouldOpenDialog,
  signedUpdate,
} from './updateRules';

describe('version order', () => {
  it.each([
    ['1.10.0', '1.9.9', 1],
    ['1.9.9', '1.10.0', -1],
    ['v1.2', '1.2.0', 0],
    ['V1.2.0', '1.2', 0],
    ['1.2.0-rc1', '1.2.0', 0],
    ['1.2.1-rc1', '1.2.0', 1],
    [' 2 ', '1.99.99', 1],
    ['1.2.x', '1.2.0', 0],
    ['1.2.0.1', '1.2', 1],
    ['0.2.0', '0.1.12', 1],
  ])('%s against %s gives %i', (a, b, order) => {
    expect(compareVersions(a, b)).toBe(order);
  });

  it('does not offer a pre-release of the installed version', () => {
    expect(isNewerVersion('0.1.12-beta', '0.1.12')).toBe(false);
    expect(isNewerVersion('0.1.13', '0.1.12')).toBe(true);
  });
});

describe('offered updates', () => {
  it('a signed update keeps its trimmed notes, or says it is ready to install', () => {
    expect(signedUpdate('0.2.0', '  Faster bills \n')).toEqual({ version: '0.2.0', notes: 'Faster bills', signed: true, downloadUrl: null });
    expect(signedUpdate('0.2.0', '   ').notes).toBe('Version 0.2.0 is ready to install.');
    expect(signedUpdate('0.2.0', null).notes).toBe('Version 0.2.0 is ready to install.');
  });

  it('an unsigned update opens its address, else the download page', () => {
    const m = manifestUpdate('0.3.0', 'https://portal.ledgora.in/downloads/ledgora_0.3.0_amd64.deb');
    expect(m.signed).toBe(false);
    expect(m.downloadUrl).toBe('https://portal.ledgora.in/downloads/ledgora_0.3.0_amd64.deb');
    expect(m.notes.split('\n')[0]).toBe('Version 0.3.0 is ready.');
    expect(manifestUpdate('0.3.0', '').downloadUrl).toBe(DOWNLOAD_PAGE);
    expect(downloadPageUpdate('0.2.0')).toEqual({
      version: '0.2.0',
      notes: 'Version 0.2.0 is ready.\nOpen the download page to install this update.',
      signed: false,
      downloadUrl: DOWNLOAD_PAGE,
    });
  });

  it.each([
    ["crypto error: the update's signature does not match the package", true],
    ['crypto error: the update was signed with a different key (key id A, expected B)', true],
    ["crypto error: the updater's PUBLIC KEY is not a minisign public key", true],
    ['Minisign failed', true],
    ['network error: the update could not be downloaded: the server answered 404 Not Found', false],
    ['io error: the update was not installed: it ended with exit code 100', false],
  ])('%j falls back to the download page: %s', (text, fallback) => {
    expect(isSignatureFailure(text)).toBe(fallback);
  });

  it('opens the dialog for a button check or a version not dismissed', () => {
    expect(shouldOpenDialog('0.2.0', false, '0.2.0')).toBe(false);
    expect(shouldOpenDialog('0.2.0', true, '0.2.0')).toBe(true);
    expect(shouldOpenDialog('0.3.0', false, '0.2.0')).toBe(true);
    expect(shouldOpenDialog('0.2.0', false, null)).toBe(true);
  });
});

describe('download progress', () => {
  it.each([
    [0, 1000, 'Downloading 0%'],
    [333, 1000, 'Downloading 33%'],
    [335, 1000, 'Downloading 34%'],
    [1000, 1000, 'Downloading 100%'],
    [1500, 1000, 'Downloading 100%'],
    [500, 0, 'Downloading…'],
  ])('%i of %i reads %j', (downloaded, total, text) => {
    expect(downloadProgressText(downloaded, total)).toBe(text);
  });
});

describe('dock button', () => {
  const idle = { installedVersion: '0.1.12', update: null, checking: false, updating: false, progress: null };
  const update = signedUpdate('0.2.0', '');

  it('shows the installed version, or "…" until it is known', () => {
    expect(dockButtonView(idle)).toEqual({ tooltip: 'Check for updates', glyph: '↻', label: 'v0.1.12', dot: false, disabled: false });
    expect(dockButtonView({ ...idle, installedVersion: null }).label).toBe('v…');
  });

  it('marks a known update and turns while checking or updating', () => {
    expect(dockButtonView({ ...idle, update })).toEqual({ tooltip: 'Update 0.2.0 available', glyph: '↑', label: 'v0.2.0', dot: true, disabled: false });
    expect(dockButtonView({ ...idle, checking: true })).toMatchObject({ glyph: '⟳', disabled: true, label: 'v0.1.12' });
    expect(dockButtonView({ ...idle, update, updating: true, progress: 'Downloading 40%' })).toMatchObject({ glyph: '⟳', label: 'Downloading 40%', disabled: true });
    expect(dockButtonView({ ...idle, update, updating: true }).label).toBe('Updating…');
  });
});
