// Sizes of the invoice preview.

/** The page's column: 720 px for A4, 280 px for thermal. */
export const previewWidth = (thermal: boolean) => (thermal ? 280 : 720);

/** The page's own padding around its column, both sides together. */
export const PAGE_PADDING = 24;

/**
 * The frame's width: the column with the page's padding, or the page's own
 * scroll width when that is wider, so no edge of the bill is cut off.
 */
export function frameWidth(thermal: boolean, pageScrollWidth = 0): number {
  const width = previewWidth(thermal) + PAGE_PADDING;
  return Number.isFinite(pageScrollWidth) && pageScrollWidth > width ? Math.ceil(pageScrollWidth) : width;
}

/**
 * How much the frame is shrunk to fit the room beside it: 1 when it fits,
 * else the ratio (never below a quarter); no measured room yet counts as fitting.
 */
export function fitScale(room: number, width: number): number {
  if (!Number.isFinite(room) || room <= 0 || width <= 0 || room >= width) return 1;
  return Math.max(0.25, room / width);
}

/** The frame's height for the page's measures: the largest, plus 4, rounded up; 0 when nothing was measured. */
export function frameHeight(m: { wrapScroll: number; wrapOffset: number; bodyScroll: number; rootScroll: number }): number {
  const h = Math.max(m.wrapScroll, m.wrapOffset, m.bodyScroll, m.rootScroll);
  return h > 0 ? Math.ceil(h + 4) : 0;
}
