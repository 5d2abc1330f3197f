// Purchase orders and goods receipts: their lines and the document sent to save_invoice.
import type { Invoice, InvoiceInput, Item, Party } from '../../api/types';
import { formLineKey } from '../billing/billingRules';
import type { FormLine } from '../billing/SaleForm';

export type PurchaseDocKind = 'purchase_order' | 'grn';

/** A sale form's line without the variant (its key is page-only). */
export type PurchaseLine = Omit<FormLine, 'variant_id' | 'variant_name'>;

export const emptyPurchaseLine = (): PurchaseLine => ({
  key: formLineKey(), item_id: null, item_name: '', hsn_sac: null, quantity: 1, unit: 'PCS', price: 0, discount_pct: 0, gst_rate: 18, cost_price: 0,
});

/** Appends a line for the item, first dropping lines without a name. */
export function addItemLine(lines: PurchaseLine[], item: Item, unit: string): PurchaseLine[] {
  return [
    ...lines.filter((l) => l.item_name.trim() !== ''),
    {
      key: formLineKey(),
      item_id: item.id,
      item_name: item.name,
      hsn_sac: item.hsn_sac,
      quantity: 1,
      unit: unit || 'PCS',
      price: item.purchase_price,
      discount_pct: 0,
      gst_rate: item.gst_rate,
      cost_price: item.purchase_price,
    },
  ];
}

/** What a goods receipt takes over from a purchase order; null for any other document. */
export function receiptFromOrder(doc: Invoice): { partyId: string; linkId: string; lines: PurchaseLine[] } | null {
  if (doc.doc_type !== 'purchase_order') return null;
  return {
    partyId: doc.party_id ?? '',
    linkId: doc.id,
    lines: doc.lines.map((l) => ({
      key: `l-${l.id}`,
      item_id: l.item_id,
      item_name: l.item_name,
      hsn_sac: l.hsn_sac,
      quantity: l.quantity,
      unit: l.unit || 'PCS',
      price: l.price,
      discount_pct: l.discount_pct,
      gst_rate: l.gst_rate,
      cost_price: l.price,
    })),
  };
}

/** A decimal box's text read as a number; anything else counts as 0. */
export const readDecimal = (text: string) => {
  const n = Number(text);
  return text.trim() !== '' && Number.isFinite(n) ? n : 0;
};

/** The document to save, or the text that refuses it. */
export function purchaseInput(opts: {
  kind: PurchaseDocKind;
  supplier: Pick<Party, 'id' | 'name' | 'gstin'> | null;
  date: string;
  godownId: string;
  linkId: string | null;
  lines: PurchaseLine[];
}): InvoiceInput | string {
  const lines = opts.lines.filter((l) => l.item_name.trim() !== '');
  if (lines.length === 0) return 'Add at least one line';
  const grn = opts.kind === 'grn';
  if (grn && !opts.godownId) return 'Select godown for receipt';
  return {
    doc_type: opts.kind,
    party_id: opts.supplier?.id ?? null,
    party_name: opts.supplier?.name ?? null,
    party_gstin: opts.supplier?.gstin ?? null,
    invoice_date: opts.date,
    is_inter_state: false,
    paid_amount: 0,
    godown_id: grn ? opts.godownId : null,
    source_doc_id: grn ? opts.linkId : null,
    lines: lines.map((l) => ({
      item_id: l.item_id, item_name: l.item_name, hsn_sac: l.hsn_sac, quantity: l.quantity, unit: l.unit,
      price: l.price, discount_pct: l.discount_pct, gst_rate: l.gst_rate, cost_price: l.cost_price,
    })),
  };
}
