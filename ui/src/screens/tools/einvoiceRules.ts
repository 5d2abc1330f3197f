// Pure rules of the e-invoice tab: reading the payload and composing the mail.
import { formatRupees } from '../../format/format';

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});

/** A field as text: absent, null or empty is "—". */
export function field(o: Obj, key: string): string {
  const v = o[key];
  return v === null || v === undefined || String(v) === '' ? '—' : String(v);
}

export const amountOf = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

export interface EinvoiceView {
  doc: Obj;
  seller: Obj;
  buyer: Obj;
  tran: Obj;
  items: Obj[];
  values: Obj;
}

export function readPayload(payload: unknown): EinvoiceView {
  const p = obj(payload);
  const list = Array.isArray(p.item_list) ? p.item_list.map(obj) : [];
  return { doc: obj(p.doc_dtls), seller: obj(p.seller_dtls), buyer: obj(p.buyer_dtls), tran: obj(p.tran_dtls), items: list, values: obj(p.val_dtls) };
}

const escapeHtml = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const rupees = (v: unknown) => formatRupees(amountOf(v));
const text = (o: Obj, key: string, fallback: string) => {
  const v = o[key];
  return v === null || v === undefined || String(v).trim() === '' ? fallback : String(v);
};

export interface EinvoiceMail {
  subject: string;
  text_body: string;
  html_body: string;
}

export function einvoiceMail(view: EinvoiceView, invoiceNumber: string | null, senderName: string): EinvoiceMail {
  const n = text(view.doc, 'No', invoiceNumber || 'invoice');
  const s = text(view.seller, 'TrdNm', senderName || 'Ledgora');
  const items = view.items.map((it, i) => `${i + 1}. ${field(it, 'PrdDesc')} — Qty ${field(it, 'Qty')} × ${rupees(it.UnitPrice)} = ${rupees(it.TotItemVal)}`);
  const v = view.values;
  const textBody = [
    'E-invoice draft from', s, '',
    `Invoice: ${n}`, `Date: ${field(view.doc, 'Dt')}`,
    `Seller: ${field(view.seller, 'LglNm')} (GSTIN ${field(view.seller, 'Gstin')})`,
    `Buyer: ${field(view.buyer, 'LglNm')} (GSTIN ${field(view.buyer, 'Gstin')})`, '',
    'Items:', ...(items.length > 0 ? items : ['(no lines)']), '',
    `Taxable: ${rupees(v.AssVal)}`,
    `CGST: ${rupees(v.CgstVal)} · SGST: ${rupees(v.SgstVal)} · IGST: ${rupees(v.IgstVal)}`,
    `Total: ${rupees(v.TotInvVal)}`,
  ].join('\n');
  const e = escapeHtml;
  const cell = 'padding:6px 8px;border-bottom:1px solid #e5e7eb';
  const rows = view.items.map((it, i) =>
    `<tr><td style="${cell}">${e(text(it, 'SlNo', String(i + 1)))}</td><td style="${cell}">${e(field(it, 'PrdDesc'))}</td>` +
    `<td style="${cell};text-align:right">${e(field(it, 'Qty'))}</td><td style="${cell};text-align:right">${e(rupees(it.UnitPrice))}</td>` +
    `<td style="${cell};text-align:right">${e(rupees(it.TotItemVal))}</td></tr>`).join('');
  const th = (label: string, right = false) => `<th style="padding:6px 8px${right ? ';text-align:right' : ''}">${label}</th>`;
  const html =
    '<div style="font-family:Segoe UI,Helvetica,Arial,sans-serif;color:#1a2e2a;line-height:1.5">' +
    '<p style="margin:0 0 4px">E-invoice draft from</p>' +
    `<p style="margin:0 0 16px;font-size:18px"><strong>${e(s)}</strong></p>` +
    `<p style="margin:0 0 4px"><strong>Invoice:</strong> ${e(n)} · <strong>Date:</strong> ${e(field(view.doc, 'Dt'))}</p>` +
    `<p style="margin:0 0 12px"><strong>Buyer:</strong> ${e(field(view.buyer, 'LglNm'))} (GSTIN ${e(field(view.buyer, 'Gstin'))})</p>` +
    '<table style="width:100%;border-collapse:collapse;font-size:14px;margin:12px 0">' +
    `<thead><tr style="background:#f4f7f6;text-align:left">${th('#')}${th('Item')}${th('Qty', true)}${th('Rate', true)}${th('Amount', true)}</tr></thead>` +
    `<tbody>${rows}</tbody></table>` +
    `<p style="text-align:right"><strong>Total ${e(rupees(v.TotInvVal))}</strong></p></div>`;
  return { subject: `E-Invoice ${n} from ${s}`, text_body: textBody, html_body: html };
}

export interface MailPreview {
  from: string;
  to: string;
  subject: string;
  seller: string;
  number: string;
  buyer: string;
  total: string;
}

/** The decorative mail beside the guide: what the buyer would get, from what is known so far. */
export function mailPreview(view: EinvoiceView | null, fromEmail: string, to: string): MailPreview {
  const v = view ?? readPayload(null);
  const number = field(v.doc, 'No');
  return {
    from: fromEmail.trim() || 'Settings email',
    to: to.trim() || '—',
    subject: `E-Invoice ${number}`,
    seller: field(v.seller, 'TrdNm'),
    number,
    buyer: field(v.buyer, 'LglNm'),
    total: view ? rupees(v.values.TotInvVal) : '—',
  };
}
