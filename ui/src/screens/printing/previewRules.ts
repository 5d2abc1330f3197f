// Sizes of the invoice preview.

export const PRINT_MARK_FALLBACK_MS = 1500;

export const previewWidth = (thermal: boolean) => (thermal ? 280 : 720);

/** The frame's height for the page's measures: the largest, plus 4, rounded up; 0 when nothing was measured. */
export function frameHeight(m: { wrapScroll: number; wrapOffset: number; bodyScroll: number; rootScroll: number }): number {
  const h = Math.max(m.wrapScroll, m.wrapOffset, m.bodyScroll, m.rootScroll);
  return h > 0 ? Math.ceil(h + 4) : 0;
}
