import type { Invoice } from '../../api/types';
import { formatRupees } from '../../format/format';

/** Taxable to balance of a saved document. */
export function InvoiceTotals({ invoice }: { invoice: Invoice }) {
  const rows: [string, number][] = [
    ['Taxable', invoice.taxable_amount], ['CGST', invoice.cgst], ['SGST', invoice.sgst], ['IGST', invoice.igst],
    ['Total', invoice.grand_total], ['Paid', invoice.paid_amount], ['Balance', invoice.balance_amount],
  ];
  return (
    <dl className="totals" aria-label="Totals">
      {rows.map(([label, v]) => (
        <div key={label} className="totals-row">
          <dt>{label}</dt>
          <dd>{formatRupees(v)}</dd>
        </div>
      ))}
    </dl>
  );
}
