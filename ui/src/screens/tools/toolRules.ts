// Pure rules of the tools page.
import type { Item } from '../../api/types';
import { formatRupees } from '../../format/format';

export type ToolTab = 'barcode' | 'ocr' | 'tally' | 'einvoice' | 'eway' | 'whatsapp';

/** The tabs built so far; a client PC gets the barcode look-up alone. */
export function toolTabs(installRole: string | null | undefined): Array<{ key: ToolTab; label: string }> {
  const tabs: Array<{ key: ToolTab; label: string }> = [{ key: 'barcode', label: 'Barcode lookup' }];
  if (installRole !== 'client') tabs.push({ key: 'ocr', label: 'OCR purchase' }, { key: 'tally', label: 'Tally import/export' }, { key: 'einvoice', label: 'E-invoice' }, { key: 'eway', label: 'E-way' }, { key: 'whatsapp', label: 'WhatsApp' });
  return tabs;
}

export function barcodeText(item: Pick<Item, 'name' | 'sale_price' | 'stock_qty' | 'gst_rate'> | null): string {
  return item ? `${item.name} · ${formatRupees(item.sale_price)} · stock ${item.stock_qty} · GST ${item.gst_rate}%` : 'No item found';
}
