import { describe, expect, it } from 'vitest';
import type { Item } from '../../api/types';
import { newItem } from '../../api/blanks';
import { matchItem, noLinesMessage, parseBill, parsedMessage, readAmount, reviewLine, reviewTotals, savedMessage } from './ocrRules';
import { barcodeText, toolTabs } from './toolRules';

describe('bill lines', () => {
  it.each([
    ['Notebook 2 50', { item_name: 'Notebook', quantity: 2, price: 50 }],
    ['Sugar kg 2 45', { item_name: 'Sugar', quantity: 2, price: 45 }],
    ['Rice, Basmati, 5, 1,200', { item_name: 'Rice, Basmati, 5', quantity: 1, price: 200 }],
    ['Pen | 5 | ₹10', { item_name: 'Pen', quantity: 5, price: 10 }],
    ['Item Qty Rate', null],
    ['Item | Qty | Rate', null],
    ['Total 1,250.00', null],
    ['Thank you', null],
    ['Subtotal 10 20', null],
    ['Pen 5 -5', null],
    ['Pen 0 10', null],
    ['Pen 5', null],
  ])('%s', (line, want) => {
    const r = parseBill(line);
    expect(r.lines).toEqual(want ? [want] : []);
    expect(r.skipped).toBe(want ? 0 : 1);
  });

  it('keeps the text order, ignores blank lines and samples the first skipped ones', () => {
    const r = parseBill('Item | Qty | Rate\r\n\nNotebook 2 50\nPen 5 10\nTotal 150\n');
    expect(r.lines.map((l) => l.item_name)).toEqual(['Notebook', 'Pen']);
    expect(r.skipped).toBe(2);
    expect(r.samples).toEqual(['Item | Qty | Rate', 'Total 150']);
    expect(noLinesMessage(2)).toBe('No purchase lines found (2 lines skipped). Use: Item name Qty Price');
    expect(noLinesMessage(1)).toBe('No purchase lines found (1 line skipped). Use: Item name Qty Price');
  });
});

describe('amounts', () => {
  it.each([
    ['Rs. 1,250.50', 1250.5],
    ['₹ 10', 10],
    ['rs 5', 5],
    ['-5', null],
    ['0', null],
    ['1.2.3', null],
    ['abc', null],
    ['', null],
  ])('%s', (text, want) => {
    expect(readAmount(text)).toBe(want);
  });
});

describe('matching and review', () => {
  const items = [newItem({ id: 'a', name: 'Pen' }), newItem({ id: 'b', name: 'Pen Blue' }), newItem({ id: 'c', name: 'Pen Red' }), newItem({ id: 'd', name: 'Notebook A4' })];
  it('an exact name wins; a name inside two items links to none', () => {
    expect(matchItem(' pen ', items)?.id).toBe('a');
    expect(matchItem('Notebook', items)?.id).toBe('d');
    expect(matchItem('Pen', [items[1], items[2]])).toBeNull();
    expect(matchItem('Pen B', [items[1], items[2]])?.id).toBe('b');
    expect(matchItem('', items)).toBeNull();
  });

  it('counts linked and new lines', () => {
    const unit = () => 'PCS';
    const lines = parseBill('Notebook 2 50\nStapler 1 80').lines.map((p) => reviewLine(p, items as Item[], unit));
    expect(lines[0]).toMatchObject({ item_id: 'd', item_name: 'Notebook A4', gst_rate: 18, cost_price: 50 });
    expect(lines[1]).toMatchObject({ item_id: null, item_name: 'Stapler', unit: 'PCS', gst_rate: 18 });
    expect(parsedMessage(lines)).toBe('Parsed 2 lines · 1 linked · 1 new');
  });

  it('taxes each line apart: three lines of 10.01 at 18 % give 5.40 and a total of 35', () => {
    const line = { key: 'k', item_id: null, item_name: 'X', hsn_sac: null, quantity: 1, price: 10.01, unit: 'PCS', discount_pct: 0, gst_rate: 18, cost_price: 10.01 };
    const t = reviewTotals([line, { ...line, key: 'l' }, { ...line, key: 'm' }], false);
    expect(t).toMatchObject({ taxable: 30.03, cgst: 2.7, sgst: 2.7, igst: 0, grandTotal: 35, fresh: 3, linked: 0 });
    expect(reviewTotals([line], true)).toMatchObject({ cgst: 0, igst: 1.8 });
  });

  it('says what a save did', () => {
    expect(savedMessage('PUR-1', 2, 0)).toBe('Purchase PUR-1 saved · 2 item(s) created');
    expect(savedMessage('PUR-1', 0, 1)).toBe('Purchase PUR-1 saved · 1 cost(s) updated');
  });
});

describe('tools page', () => {
  it('a client PC gets the barcode look-up alone', () => {
    expect(toolTabs('client').map((t) => t.key)).toEqual(['barcode']);
    expect(toolTabs('server').map((t) => t.key)).toEqual(['barcode', 'ocr', 'tally', 'einvoice', 'eway', 'whatsapp']);
  });
  it('shows a found item or "No item found"', () => {
    expect(barcodeText(null)).toBe('No item found');
    expect(barcodeText({ name: 'Pen', sale_price: 10, stock_qty: 4, gst_rate: 18 })).toBe('Pen · ₹10.00 · stock 4 · GST 18%');
  });
});
