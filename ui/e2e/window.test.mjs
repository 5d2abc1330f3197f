// The GTK window under Xvfb: the shell's own screenshot of the page (kept
// under the build folder as build/e2e/window.png) shows the interface drawn,
// not an empty view, and the page sees the shell object.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { test } from 'node:test';
import {
  colourSpread, readPng, runCleanup, runWindowScreenshot, screenshotPath, startXvfb,
} from './harness.mjs';

function hasXvfb() {
  try {
    execFileSync('sh', ['-c', 'command -v Xvfb'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

test('the window shows the interface inside the shell', { skip: !hasXvfb() && 'Xvfb is not installed' }, async () => {
  const cleanup = [];
  try {
    const display = await startXvfb(cleanup);
    const shot = screenshotPath('window.png');
    rmSync(shot, { force: true });

    // The launch fragment carries a portal address next to the token.
    const run = await runWindowScreenshot(cleanup, { display, shot, portalUrl: 'http://127.0.0.1:3999' });
    assert.equal(run.code, 0, run.stderr);
    assert.equal(run.stdout, 'shell object: {"host":"window"}\n', run.stderr);

    const picture = readPng(shot);
    assert.deepEqual([picture.width, picture.height], [1360, 860]);
    // Text, cards and the title bar: many colours, none covering nearly all.
    const { colours, commonestShare } = colourSpread(picture);
    assert.ok(colours >= 64, `only ${colours} colours: the page looks empty`);
    assert.ok(commonestShare < 0.97, `one colour covers ${(commonestShare * 100).toFixed(1)}% of the page`);
  } finally {
    await runCleanup(cleanup);
  }
});

test('on a screen smaller than its size the window opens within the screen', { skip: !hasXvfb() && 'Xvfb is not installed' }, async () => {
  const cleanup = [];
  try {
    const display = await startXvfb(cleanup, { screen: '1280x720' });
    const shot = screenshotPath('window-small-screen.png');
    rmSync(shot, { force: true });
    const run = await runWindowScreenshot(cleanup, { display, shot });
    assert.equal(run.code, 0, run.stderr);
    const picture = readPng(shot);
    assert.ok(picture.width <= 1280 && picture.height <= 720, `the page is ${picture.width}×${picture.height}`);
    assert.ok(picture.width >= 1200 && picture.height >= 680, `the page is ${picture.width}×${picture.height}`);
  } finally {
    await runCleanup(cleanup);
  }
});
