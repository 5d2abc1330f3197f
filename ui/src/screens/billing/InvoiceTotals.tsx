import type { Invoice } from '../../api/types';
import { formatRupees } from '../../format/format';

/** Taxable to balance of a saved document; its round-off, when it has one, between the taxes and the total. */
export function InvoiceTotals({ invoice }: { invoice: Invoice }) {
  const roundOff = invoice.round_off ?? 0;
  const rows: [string, number][] = [
    ['Taxable', invoice.taxable_amount], ['CGST', invoice.cgst], ['SGST', invoice.sgst], ['IGST', invoice.igst],
    ...(roundOff !== 0 ? [['Round-off', roundOff] as [string, number]] : []),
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
