import { describe, expect, it } from 'vitest';
import { fitScale, frameHeight, frameWidth, previewWidth } from './previewRules';

describe('invoice preview sizes', () => {
  it('is 720 wide for A4 and 280 for thermal', () => {
    expect([previewWidth(false), previewWidth(true)]).toEqual([720, 280]);
  });

  // The page has 12 px of padding on each side of its column.
  it.each([
    [false, 0, 744],
    [true, 0, 304],
    [false, 744, 744],
    [false, 760.4, 761],
    [true, Number.NaN, 304],
  ])('frames A4=%s with a page scroll width of %d at %d px', (thermal, scroll, width) => {
    expect(frameWidth(thermal, scroll)).toBe(width);
  });

  it.each([
    [800, 770, 1],
    [735, 770, 735 / 770],
    [0, 770, 1],
    [100, 770, 0.25],
  ])('fits into %d px of room a frame of %d px with scale %d', (room, width, scale) => {
    expect(fitScale(room, width)).toBeCloseTo(scale, 6);
  });

  it.each([
    [{ wrapScroll: 900.2, wrapOffset: 880, bodyScroll: 700, rootScroll: 0 }, 905],
    [{ wrapScroll: 0, wrapOffset: 0, bodyScroll: 0, rootScroll: 610 }, 614],
    [{ wrapScroll: 0, wrapOffset: 0, bodyScroll: 0, rootScroll: 0 }, 0],
  ])('measures %o as %d', (m, h) => {
    expect(frameHeight(m)).toBe(h);
  });
});
