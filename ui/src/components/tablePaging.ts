export interface PageWindow {
  start: number; // index of the first shown row
  end: number; // one past the last shown row
  pageCount: number;
  footer: string | null; // "1–50 of 120", or null when every row fits
}

export function pageWindow(total: number, page: number, pageSize: number): PageWindow {
  if (pageSize <= 0 || total <= pageSize) return { start: 0, end: total, pageCount: 1, footer: null };
  const pageCount = Math.ceil(total / pageSize);
  const p = Math.min(Math.max(0, page), pageCount - 1);
  const start = p * pageSize;
  const end = Math.min(total, start + pageSize);
  return { start, end, pageCount, footer: `${start + 1}–${end} of ${total}` };
}
