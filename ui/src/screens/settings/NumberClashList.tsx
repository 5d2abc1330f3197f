// Documents that share a number because two PCs gave it out: all are kept,
// listed together so the shopkeeper can give all but one a new number.
import type { NumberClash } from '../../api/types';
import { formatDate, formatRupees } from '../../format/format';

export function NumberClashList({ clashes }: { clashes: NumberClash[] | undefined }) {
  if (!clashes || clashes.length === 0) return null;
  return (
    <div className="number-clashes" role="region" aria-label="Bills that share a number">
      <p><strong>Bills that share a number</strong> — two PCs gave out one number. Every bill is kept; give all but one a new number.</p>
      <table className="table table-dense">
        <thead>
          <tr><th>Number</th><th>Party</th><th>Date</th><th>Total</th></tr>
        </thead>
        <tbody>
          {clashes.map((c) => (
            <tr key={c.id}>
              <td>{c.invoice_number}</td>
              <td>{c.party_name ?? '—'}</td>
              <td>{formatDate(c.invoice_date)}</td>
              <td>{formatRupees(c.grand_total)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
