import { useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { getInvoice } from '../../api/billing';
import type { Invoice } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { Button } from '../../components/Button';
import { PageHeader } from '../../components/PageHeader';
import { formatDate, formatQty, formatRupees } from '../../format/format';
import { InvoiceTotals } from './InvoiceTotals';

/** One saved document, read-only: always the back end's figures. */
export default function SaleView() {
  const { id = '' } = useParams();
  const navigate = useNavigate();
  const [invoice, setInvoice] = useState<Invoice | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    setInvoice(null);
    setError('');
    getInvoice(id).then((inv) => live && setInvoice(inv), (e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, [id]);

  if (error) return <section className="page"><div className="alert alert-danger" role="alert">{error}</div></section>;
  if (!invoice) return <section className="page"><p>Loading…</p></section>;

  return (
    <section className="page">
      <PageHeader
        title={invoice.invoice_number}
        subtitle={`${invoice.doc_type} · ${formatDate(invoice.invoice_date)} · ${invoice.party_name || 'Walk-in'}`}
        actions={
          <>
            {invoice.doc_type === 'estimate' ? (
              <Button variant="accent" onClick={() => navigate(`/app/sales?fromEstimate=${encodeURIComponent(invoice.id)}`)}>Convert to sale</Button>
            ) : null}
            <Button onClick={() => navigate(`/app/print/${encodeURIComponent(invoice.id)}`)}>Print preview</Button>
            <Button variant="secondary" onClick={() => navigate('/app/sales')}>Back</Button>
          </>
        }
      />
      <table className="table table-dense">
        <thead>
          <tr><th>Item</th><th className="num">Qty</th><th className="num">Price</th><th className="num">GST%</th><th className="num">Amount</th></tr>
        </thead>
        <tbody>
          {invoice.lines.map((l) => (
            <tr key={l.id}>
              <td>{l.item_name}</td>
              <td className="num">{formatQty(l.quantity)}</td>
              <td className="num">{formatRupees(l.price)}</td>
              <td className="num">{l.gst_rate}</td>
              <td className="num">{formatRupees(l.line_total)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <InvoiceTotals invoice={invoice} />
    </section>
  );
}
