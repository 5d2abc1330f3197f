import { describe, expect, it } from 'vitest';
import { frameHeight, previewWidth } from './previewRules';

describe('invoice preview sizes', () => {
  it('is 720 wide for A4 and 280 for thermal', () => {
    expect([previewWidth(false), previewWidth(true)]).toEqual([720, 280]);
  });

  it.each([
    [{ wrapScroll: 900.2, wrapOffset: 880, bodyScroll: 700, rootScroll: 0 }, 905],
    [{ wrapScroll: 0, wrapOffset: 0, bodyScroll: 0, rootScroll: 610 }, 614],
    [{ wrapScroll: 0, wrapOffset: 0, bodyScroll: 0, rootScroll: 0 }, 0],
  ])('measures %o as %d', (m, h) => {
    expect(frameHeight(m)).toBe(h);
  });
});
