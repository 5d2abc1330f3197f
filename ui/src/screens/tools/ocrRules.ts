// Pure rules of the purchase import from bill text: amounts, lines, matching, totals.
import type { Item } from '../../api/types';
import { gstSplit, roundMoney } from '../../format/money';

export const EXAMPLE_BILL = 'Notebook 2 50\nPen 5 10';

/** A positive amount read from bill text, or null. */
export function readAmount(text: string): number | null {
  let t = text.trim();
  if (t === '') return null;
  t = t.replace(/^₹\s*/, '').replace(/^rs\.?\s*/i, '');
  t = t.replace(/,/g, '').replace(/[^0-9.-]/g, '');
  if (t === '' || t === '-' || t === '.') return null;
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(t)) return null;
  const n = Number(t);
  return Number.isFinite(n) && n > 0 ? n : null;
}

const HEADER_WORDS = new Set([
  'item', 'items', 'particulars', 'particular', 'description', 'desc', 'qty', 'quantity', 'qnty', 'rate', 'price', 'amount',
  'amt', 'hsn', 'sac', 'gst', 'gst%', 'tax', 's.no', 'sno', 'sr.no', 'srno', '#', 'no', 'no.',
]);

const TOTAL_START = /^(total|taxable|cgst|sgst|igst|invoice|date|gstin|thank|sub ?total|grand ?total|net ?amount|gst ?payable|bill ?no|page ?\d)/;

export function isHeaderOrTotal(line: string): boolean {
  const t = line.trim().toLowerCase().replace(/\s+/g, ' ');
  if (t === '' || TOTAL_START.test(t)) return true;
  return t.split(' ').every((w) => HEADER_WORDS.has(w.replace(/:$/, '')));
}

export function splitColumns(line: string): string[] {
  const pipes = line.split('|').map((p) => p.trim()).filter(Boolean);
  if (pipes.length >= 3) return pipes;
  const commas = line.split(',').map((p) => p.trim()).filter(Boolean);
  if (commas.length >= 3 && readAmount(commas[commas.length - 1]) !== null && readAmount(commas[commas.length - 2]) !== null) {
    return [commas.slice(0, -2).join(', '), commas[commas.length - 2], commas[commas.length - 1]];
  }
  return line.trim().split(/\s+/).filter(Boolean);
}

export interface ParsedLine {
  item_name: string;
  quantity: number;
  price: number;
}

export interface ParseResult {
  lines: ParsedLine[];
  skipped: number;
  samples: string[];
}

const UNIT_TAIL = /\s+(pcs|pc|nos|no|kg|g|ltr|lt|ml|box|pkt)\.?$/i;

export function parseBill(text: string): ParseResult {
  const out: ParseResult = { lines: [], skipped: 0, samples: [] };
  const skip = (line: string) => {
    out.skipped += 1;
    if (out.samples.length < 3) out.samples.push(line.slice(0, 80));
  };
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === '') continue;
    if (isHeaderOrTotal(line)) { skip(line); continue; }
    const cols = splitColumns(line);
    if (cols.length < 3) { skip(line); continue; }
    const price = readAmount(cols[cols.length - 1]);
    const quantity = readAmount(cols[cols.length - 2]);
    if (price === null || quantity === null) { skip(line); continue; }
    const name = cols.slice(0, -2).join(' ').trim().replace(UNIT_TAIL, '').trim();
    if (name === '') { skip(line); continue; }
    out.lines.push({ item_name: name, quantity, price });
  }
  return out;
}

const norm = (s: string) => s.trim().toLowerCase().replace(/\s+/g, ' ');

/** The item a bill name stands for: an exact name first, else the only item containing it (or contained in it). */
export function matchItem<T extends Pick<Item, 'name'>>(name: string, items: readonly T[]): T | null {
  const n = norm(name);
  if (n === '') return null;
  const exact = items.find((i) => norm(i.name) === n);
  if (exact) return exact;
  const near = items.filter((i) => {
    const m = norm(i.name);
    return m !== '' && (m.includes(n) || n.includes(m));
  });
  return near.length === 1 ? near[0] : null;
}

export interface ReviewLine {
  key: string;
  item_id: string | null;
  item_name: string;
  hsn_sac: string | null;
  quantity: number;
  price: number;
  unit: string;
  discount_pct: number;
  gst_rate: number;
  cost_price: number;
}

export const lineKey = () => `ocr-${Math.random().toString(36).slice(2, 10)}`;

export function reviewLine(p: ParsedLine, items: readonly Item[], unitOf: (i: Item) => string): ReviewLine {
  const item = matchItem(p.item_name, items);
  const base = { key: lineKey(), quantity: p.quantity, price: p.price, discount_pct: 0, cost_price: p.price };
  return item
    ? { ...base, item_id: item.id, item_name: item.name, hsn_sac: item.hsn_sac, gst_rate: item.gst_rate, unit: unitOf(item) }
    : { ...base, item_id: null, item_name: p.item_name, hsn_sac: null, gst_rate: 18, unit: 'PCS' };
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function noLinesMessage(skipped: number): string {
  return skipped > 0
    ? `No purchase lines found (${plural(skipped, 'line')} skipped). Use: Item name Qty Price`
    : 'No purchase lines found. Use: Item name Qty Price';
}

export function parsedMessage(lines: readonly ReviewLine[]): string {
  const linked = lines.filter((l) => l.item_id).length;
  return `Parsed ${plural(lines.length, 'line')} · ${linked} linked · ${lines.length - linked} new`;
}

export function skippedNote(r: ParseResult): string {
  if (r.skipped === 0) return '';
  const sample = r.samples[0] ? ` (e.g. “${r.samples[0]}”)` : '';
  return `Skipped ${plural(r.skipped, 'header/total/junk line')}${sample}`;
}

const num = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : 0);

export interface ReviewTotals {
  taxable: number;
  cgst: number;
  sgst: number;
  igst: number;
  grandTotal: number;
  linked: number;
  fresh: number;
}

export function reviewTotals(lines: readonly ReviewLine[], interState: boolean): ReviewTotals {
  let taxable = 0, cgst = 0, sgst = 0, igst = 0;
  for (const l of lines) {
    const t = roundMoney(num(l.quantity) * num(l.price));
    const g = gstSplit(t, num(l.gst_rate), interState);
    taxable += t;
    cgst += g.cgst;
    sgst += g.sgst;
    igst += g.igst;
  }
  const tax = roundMoney(cgst) + roundMoney(sgst) + roundMoney(igst);
  return {
    taxable: roundMoney(taxable), cgst: roundMoney(cgst), sgst: roundMoney(sgst), igst: roundMoney(igst),
    grandTotal: Math.floor(taxable + roundMoney(tax) + 0.5),
    linked: lines.filter((l) => l.item_id).length,
    fresh: lines.filter((l) => !l.item_id && l.item_name.trim() !== '').length,
  };
}

export function savedMessage(number: string, created: number, updated: number): string {
  return `Purchase ${number} saved${created > 0 ? ` · ${created} item(s) created` : ''}${updated > 0 ? ` · ${updated} cost(s) updated` : ''}`;
}
