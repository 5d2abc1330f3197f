import { describe, expect, it } from 'vitest';
import { einvoiceMail, mailPreview, readPayload } from './einvoiceRules';

const payload = {
  doc_dtls: { Typ: 'INV', No: 'INV-9', Dt: '05/01/2025' },
  seller_dtls: { TrdNm: 'Kumar Traders', LglNm: 'Kumar Traders Pvt', Gstin: '33AAAAA0000A1Z5' },
  buyer_dtls: { LglNm: 'Ravi', Gstin: null },
  item_list: [{ SlNo: '1', PrdDesc: 'A<B & C', Qty: 2, UnitPrice: 1250, TotItemVal: 2950 }],
  val_dtls: { AssVal: 2500, CgstVal: 225, SgstVal: 225, IgstVal: 0, TotInvVal: 2950 },
};

describe('e-invoice mail', () => {
  it('writes the subject, the text and the escaped HTML', () => {
    const m = einvoiceMail(readPayload(payload), 'INV-9', 'Shop');
    expect(m.subject).toBe('E-Invoice INV-9 from Kumar Traders');
    expect(m.text_body.split('\n')).toEqual([
      'E-invoice draft from', 'Kumar Traders', '', 'Invoice: INV-9', 'Date: 05/01/2025',
      'Seller: Kumar Traders Pvt (GSTIN 33AAAAA0000A1Z5)', 'Buyer: Ravi (GSTIN —)', '', 'Items:',
      '1. A<B & C — Qty 2 × ₹1,250.00 = ₹2,950.00', '', 'Taxable: ₹2,500.00', 'CGST: ₹225.00 · SGST: ₹225.00 · IGST: ₹0.00', 'Total: ₹2,950.00',
    ]);
    expect(m.html_body).toContain('A&lt;B &amp; C');
    expect(m.html_body).not.toContain('A<B');
  });

  it('falls back to the sender name and writes "(no lines)" without items', () => {
    const m = einvoiceMail(readPayload({ doc_dtls: {}, item_list: 'junk' }), 'INV-3', 'My Shop');
    expect(m.subject).toBe('E-Invoice INV-3 from My Shop');
    expect(m.text_body).toContain('Items:\n(no lines)\n');
    expect(m.html_body).toContain('<tbody></tbody>');
    expect(einvoiceMail(readPayload(null), null, '').subject).toBe('E-Invoice invoice from Ledgora');
  });
});

describe('the mail preview beside the guide', () => {
  it('shows the built draft with the sender and the recipient typed so far', () => {
    expect(mailPreview(readPayload(payload), ' shop@kumar.in ', 'ravi@example.com')).toEqual({
      from: 'shop@kumar.in', to: 'ravi@example.com', subject: 'E-Invoice INV-9', seller: 'Kumar Traders',
      number: 'INV-9', buyer: 'Ravi', total: '₹2,950.00',
    });
  });
  it('names the Settings email and dashes before anything is built', () => {
    expect(mailPreview(null, '', ' ')).toEqual({
      from: 'Settings email', to: '—', subject: 'E-Invoice —', seller: '—', number: '—', buyer: '—', total: '—',
    });
  });
});
