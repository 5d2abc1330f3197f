import { describe, expect, it } from 'vitest';
import type { Invoice, Item } from '../../api/types';
import { addItemLine, emptyPurchaseLine, purchaseInput, readDecimal, receiptFromOrder } from './purchaseOrderRules';

const item = { id: 'it-1', name: 'Rice 25kg', hsn_sac: '1006', gst_rate: 5, purchase_price: 1180.5 } as Item;

const order = (docType: string) => ({
  id: 'po-1',
  doc_type: docType,
  party_id: 'p-1',
  lines: [
    { id: 'a', item_id: 'it-1', item_name: 'Rice', hsn_sac: '1006', quantity: 3, unit: 'BAG', price: 100, discount_pct: 2, gst_rate: 5, line_total: 0 },
    { id: 'b', item_id: 'it-2', item_name: 'Dal', hsn_sac: null, quantity: 1.5, unit: null, price: 90, discount_pct: 0, gst_rate: 5, line_total: 0 },
    { id: 'c', item_id: null, item_name: 'Freight', hsn_sac: null, quantity: 1, unit: 'PCS', price: 40, discount_pct: 0, gst_rate: 18, line_total: 0 },
  ],
}) as unknown as Invoice;

describe('purchase lines', () => {
  it('adding an item drops blank lines and takes its purchase price as rate and cost', () => {
    const lines = addItemLine([emptyPurchaseLine()], item, 'BAG');
    expect(lines).toHaveLength(1);
    expect(lines[0]).toMatchObject({ item_id: 'it-1', item_name: 'Rice 25kg', hsn_sac: '1006', quantity: 1, unit: 'BAG', price: 1180.5, cost_price: 1180.5, gst_rate: 5 });
    expect(addItemLine(lines, item, '')).toHaveLength(2);
    expect(addItemLine(lines, item, '')[1].unit).toBe('PCS');
  });

  it('a receipt takes the supplier and every line of a purchase order, costed at its rate', () => {
    const taken = receiptFromOrder(order('purchase_order'));
    expect(taken?.partyId).toBe('p-1');
    expect(taken?.linkId).toBe('po-1');
    expect(taken?.lines.map((l) => [l.key, l.item_name, l.quantity, l.unit, l.cost_price, l.discount_pct])).toEqual([
      ['l-a', 'Rice', 3, 'BAG', 100, 2],
      ['l-b', 'Dal', 1.5, 'PCS', 90, 0],
      ['l-c', 'Freight', 1, 'PCS', 40, 0],
    ]);
    expect(receiptFromOrder(order('sale'))).toBeNull();
    expect(receiptFromOrder(order('grn'))).toBeNull();
  });

  it.each([['2.5', 2.5], ['', 0], ['abc', 0], ['  ', 0], ['0', 0]])('reads %j as %d', (text, n) => {
    expect(readDecimal(text)).toBe(n);
  });
});

describe('the saved document', () => {
  const supplier = { id: 'p-1', name: 'Agro Traders', gstin: '29ABCDE1234F1Z5' };
  const lines = addItemLine([], item, 'BAG');

  it('refuses no lines, and a receipt without a godown, before anything is sent', () => {
    expect(purchaseInput({ kind: 'purchase_order', supplier, date: '2026-01-05', godownId: '', linkId: null, lines: [emptyPurchaseLine()] })).toBe('Add at least one line');
    expect(purchaseInput({ kind: 'grn', supplier, date: '2026-01-05', godownId: '', linkId: null, lines })).toBe('Select godown for receipt');
  });

  it('a receipt carries its godown and linked order; an order carries neither', () => {
    const grn = purchaseInput({ kind: 'grn', supplier, date: '2026-01-05', godownId: 'g-1', linkId: 'po-1', lines: [emptyPurchaseLine(), ...lines] });
    expect(grn).toMatchObject({ doc_type: 'grn', party_id: 'p-1', party_name: 'Agro Traders', party_gstin: '29ABCDE1234F1Z5', paid_amount: 0, godown_id: 'g-1', source_doc_id: 'po-1' });
    if (typeof grn === 'string') throw new Error(grn);
    expect(grn.lines).toHaveLength(1);
    expect(grn.lines[0]).not.toHaveProperty('key');
    const po = purchaseInput({ kind: 'purchase_order', supplier: null, date: '2026-01-05', godownId: 'g-1', linkId: 'po-1', lines });
    expect(po).toMatchObject({ doc_type: 'purchase_order', party_id: null, party_name: null, party_gstin: null, godown_id: null, source_doc_id: null });
  });
});
