import { useEffect, useMemo, useRef, useState } from 'react';
import { getInvoice, listInvoicePayments, listInvoices, listParties, listPaymentModes, saveInvoice } from '../../api/billing';
import { listItems } from '../../api/catalogue';
import { listGodowns } from '../../api/distribution';
import { getUnits } from '../../api/settings';
import type { Godown, Invoice, InvoiceInput, InvoicePaymentSplit, Item, ItemUnit, Party, Payment, PaymentMode } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { saleDraftHasWork, useUnsavedGuard, useUnsavedLeaveRegistry } from '../../components/UnsavedLeave';
import { todayIso } from '../../format/dates';
import { formatDate, formatRupees, formatQty, unitShort, statusWord } from '../../format/format';
import { GST_RATES } from '../../format/gst';
import { useApp } from '../../state/AppProvider';
import { businessTypeOrRetail } from '../../state/businessType';
import { defaultModeOf, formLineKey, purchaseTotals, splitModesText } from './billingRules';
import { InvoiceTotals } from './InvoiceTotals';
import { PaymentSplitDialog } from './PaymentSplitDialog';
import { LineBox, type FormLine } from './SaleForm';

const blank = (): FormLine => ({
  key: formLineKey(), item_id: null, item_name: '', hsn_sac: null, quantity: 1, unit: 'PCS', price: 0,
  discount_pct: 0, gst_rate: 18, cost_price: 0, variant_id: null, variant_name: null,
});

/** Purchase bills: the list with a detail row, and the new-purchase form. */
export default function PurchasesScreen() {
  const [view, setView] = useState<'list' | 'form'>('list');
  const [search, setSearch] = useState('');
  const [rows, setRows] = useState<Invoice[]>([]);
  const [error, setError] = useState('');
  const toasts = useToasts();
  const [reloadTick, setReloadTick] = useState(0);

  useEffect(() => {
    let live = true;
    const t = setTimeout(() => {
      listInvoices('purchase', search.trim() || null).then((r) => live && setRows(r), (e) => live && setError(errorText(e)));
    }, 150);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [search, reloadTick]);

  const columns: Column<Invoice>[] = [
    { key: 'invoice_number', header: 'Number' },
    { key: 'invoice_date', header: 'Date', render: (r) => formatDate(r.invoice_date) },
    { key: 'party_name', header: 'Supplier', render: (r) => r.party_name || '—' },
    { key: 'grand_total', header: 'Total', align: 'right', render: (r) => formatRupees(r.grand_total) },
    { key: 'status', header: 'Status' },
  ];

  if (view === 'form') {
    return (
      <PurchaseForm
        onDone={(toast) => {
          setView('list');
          setReloadTick((t) => t + 1);
          if (toast) toasts.showSuccess(toast.title, toast.lines);
        }}
        toastsElement={toasts.element}
      />
    );
  }

  return (
    <section className="page">
      <PageHeader title="Purchases" actions={<Button variant="accent" onClick={() => setView('form')}>New purchase</Button>} />
      {toasts.element}
      {error ? <div className="alert alert-danger" role="alert">{error}</div> : null}
      <input className="input" aria-label="Search purchases" placeholder="Search…" value={search} onChange={(e) => setSearch(e.target.value)} />
      <DataTable columns={columns} rows={rows} rowKey={(r) => r.id} emptyText="No purchases yet" renderDetails={(r) => <PurchaseDetail id={r.id} />} />
    </section>
  );
}

function PurchaseDetail({ id }: { id: string }) {
  const [data, setData] = useState<{ invoice: Invoice; payments: Payment[] } | null>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    let live = true;
    Promise.all([getInvoice(id), listInvoicePayments(id)]).then(
      ([invoice, payments]) => live && setData({ invoice, payments }),
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [id]);
  if (error) return <div className="alert alert-danger" role="alert">{error}</div>;
  if (!data) return <p>Loading…</p>;
  const { invoice, payments } = data;
  return (
    <div className="detail">
      <div className="detail-head">
        <strong>{invoice.invoice_number}</strong>
        <span>{`${formatDate(invoice.invoice_date)} · ${invoice.party_name || 'No supplier'}`}</span>
        <span className="badge badge-word">{statusWord(invoice.status)}</span>
      </div>
      <h3>Items</h3>
      <table className="table table-dense">
        <thead><tr><th>Item</th><th className="num">Qty</th><th className="num">Price</th><th className="num">GST%</th><th className="num">Amount</th></tr></thead>
        <tbody>
          {invoice.lines.map((l) => (
            <tr key={l.id}>
              <td>{l.item_name}</td><td className="num">{formatQty(l.quantity)}</td><td className="num">{formatRupees(l.price)}</td>
              <td className="num">{l.gst_rate}</td><td className="num">{formatRupees(l.line_total)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <h3>Payment</h3>
      {payments.length === 0 ? (
        <p>{invoice.paid_amount > 0 ? 'No tender breakdown recorded' : 'Not paid yet'}</p>
      ) : (
        <table className="table table-dense">
          <thead><tr><th>Mode</th><th className="num">Amount</th><th>Date</th></tr></thead>
          <tbody>
            {payments.map((p) => (
              <tr key={p.id}><td>{p.mode}</td><td className="num">{formatRupees(p.amount)}</td><td>{formatDate(p.payment_date)}</td></tr>
            ))}
          </tbody>
        </table>
      )}
      <InvoiceTotals invoice={invoice} />
    </div>
  );
}

function PurchaseForm({ onDone, toastsElement }: { onDone: (toast?: { title: string; lines: string[] }) => void; toastsElement: React.ReactNode }) {
  const app = useApp();
  const kind = businessTypeOrRetail(app.profile?.business_type);
  const withGodowns = kind === 'distributor' || kind === 'manufacturing';
  const registry = useUnsavedLeaveRegistry();
  const [suppliers, setSuppliers] = useState<Party[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [modes, setModes] = useState<PaymentMode[]>([]);
  const [units, setUnits] = useState<ItemUnit[]>([]);
  const [godowns, setGodowns] = useState<Godown[]>([]);
  const [supplierId, setSupplierId] = useState('');
  const [date, setDate] = useState(todayIso());
  const [interState, setInterState] = useState(false);
  const [mode, setMode] = useState('cash');
  const [godownId, setGodownId] = useState('');
  const [lines, setLines] = useState<FormLine[]>([blank()]);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const [payOpen, setPayOpen] = useState(false);
  const savedRef = useRef<Invoice | null>(null);

  useEffect(() => {
    let live = true;
    const keep = <T,>(p: Promise<T>, set: (v: T) => void) => p.then((v) => live && set(v), (e) => live && setError(errorText(e)));
    keep(listParties('supplier', null, 1000), setSuppliers);
    keep(listItems(null, null), setItems);
    keep(listPaymentModes(true), (ms) => {
      setModes(ms);
      setMode(defaultModeOf(ms));
    });
    keep(getUnits(), setUnits);
    if (withGodowns) keep(listGodowns(), (gs) => {
      setGodowns(gs);
      setGodownId((gs.find((g) => g.is_default) ?? gs[0])?.id ?? '');
    });
    return () => {
      live = false;
    };
  }, [withGodowns]);

  const totals = useMemo(() => purchaseTotals(lines, interState), [lines, interState]);
  const counting = lines.filter((l) => l.item_name.trim() !== '');
  const dirty = payOpen || saleDraftHasWork({ lines, party_id: supplierId || null });
  useUnsavedGuard(dirty, { message: "This purchase is not saved yet. Leave and you'll have to start again." });
  const supplier = suppliers.find((s) => s.id === supplierId) ?? null;

  const update = (key: string, change: Partial<FormLine>) => setLines((prev) => prev.map((l) => (l.key === key ? { ...l, ...change } : l)));
  const pick = (id: string) => {
    const item = items.find((i) => i.id === id);
    if (!item) return;
    setLines((prev) => [
      ...prev.filter((l) => l.item_name.trim() !== ''),
      {
        key: formLineKey(), item_id: item.id, item_name: item.name, hsn_sac: item.hsn_sac, quantity: 1, unit: unitShort(item, units),
        price: item.purchase_price, discount_pct: 0, gst_rate: item.gst_rate, cost_price: item.purchase_price, variant_id: null, variant_name: null,
      },
    ]);
  };

  const input = (paid: number, payMode: string, splits?: InvoicePaymentSplit[]): InvoiceInput => ({
    doc_type: 'purchase',
    party_id: supplier?.id ?? null,
    party_name: supplier?.name ?? null,
    party_gstin: supplier?.gstin ?? null,
    invoice_date: date,
    is_inter_state: interState,
    paid_amount: paid,
    payment_mode: payMode,
    godown_id: withGodowns && godownId ? godownId : null,
    lines: counting.map(({ key: _k, ...rest }) => rest),
    ...(splits ? { payments: splits } : {}),
  });

  const save = async (paid: number, payMode: string, splits?: InvoicePaymentSplit[]): Promise<Invoice | null> => {
    if (counting.length === 0) {
      setError('Add at least one line');
      return null;
    }
    if (savedRef.current) return savedRef.current;
    setSaving(true);
    try {
      const saved = await saveInvoice(input(paid, payMode, splits));
      savedRef.current = saved;
      return saved;
    } catch (e) {
      setError(errorText(e));
      return null;
    } finally {
      setSaving(false);
    }
  };

  const leave = (toast?: { title: string; lines: string[] }) => {
    savedRef.current = null;
    setLines([blank()]);
    setSupplierId('');
    setPayOpen(false);
    // The form is empty now; the guard lets the list come back.
    setTimeout(() => onDone(toast), 0);
  };

  return (
    <section className="page">
      <PageHeader
        title="New purchase"
        actions={
          <>
            <Button variant="secondary" onClick={() => registry.guardAction(() => leave())}>Cancel</Button>
            <Button onClick={async () => {
              const saved = await save(0, mode);
              if (saved) leave();
            }} loading={saving}>Save</Button>
          </>
        }
      />
      {toastsElement}
      {error ? <div className="alert alert-danger" role="alert">{error}</div> : null}
      <div className="form-grid">
        <label className="field">
          <span className="field-label">Supplier</span>
          <select className="input" value={supplierId} onChange={(e) => setSupplierId(e.target.value)}>
            <option value="">Select…</option>
            {suppliers.map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
          </select>
        </label>
        <label className="field">
          <span className="field-label">Date</span>
          <input className="input" type="date" value={date} onChange={(e) => {
            const v = e.target.value;
            if (v > todayIso()) {
              setError('Future dates are not allowed');
              setDate(todayIso());
            } else setDate(v || todayIso());
          }} />
        </label>
        {withGodowns && godowns.length > 0 ? (
          <label className="field">
            <span className="field-label">Godown</span>
            <select className="input" value={godownId} onChange={(e) => setGodownId(e.target.value)}>
              {godowns.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
            </select>
          </label>
        ) : null}
        <label className="check">
          <input type="checkbox" checked={interState} onChange={(e) => setInterState(e.target.checked)} /> Inter-state (IGST)
        </label>
      </div>
      <label className="field">
        <span className="field-label">Add item</span>
        <select className="input" value="" onChange={(e) => pick(e.target.value)}>
          <option value="">Select item…</option>
          {items.map((i) => <option key={i.id} value={i.id}>{`${i.name} (${unitShort(i, units)})`}</option>)}
        </select>
      </label>
      <table className="table table-dense form-lines">
        <thead><tr><th>Item</th><th>Qty</th><th>Price</th><th>GST %</th><th /></tr></thead>
        <tbody>
          {lines.map((l, n) => (
            <tr key={l.key}>
              <td><input className="input" aria-label={`Item ${n + 1}`} value={l.item_name} onChange={(e) => update(l.key, { item_name: e.target.value })} /></td>
              <td><LineBox label={`Quantity ${n + 1}`} kind="qty" value={l.quantity} onChange={(q) => update(l.key, { quantity: q })} /></td>
              <td><LineBox label={`Price ${n + 1}`} kind="money" value={l.price} onChange={(p) => update(l.key, { price: p })} /></td>
              <td>
                <select className="input" aria-label={`GST ${n + 1}`} value={l.gst_rate} onChange={(e) => update(l.key, { gst_rate: Number(e.target.value) })}>
                  {GST_RATES.map((r) => <option key={r} value={r}>{r}%</option>)}
                </select>
              </td>
              <td><button type="button" className="btn btn-ghost btn-sm" aria-label={`Remove line ${n + 1}`} onClick={() => setLines((p) => p.filter((x) => x.key !== l.key))}>✕</button></td>
            </tr>
          ))}
        </tbody>
      </table>
      <Button variant="secondary" size="sm" onClick={() => setLines((p) => [...p, blank()])}>Add line</Button>
      <dl className="totals" aria-label="Totals">
        <dt>Taxable</dt><dd>{formatRupees(totals.taxable)}</dd>
        <dt>CGST / SGST / IGST</dt><dd>{`${formatRupees(totals.cgst)} / ${formatRupees(totals.sgst)} / ${formatRupees(totals.igst)}`}</dd>
        {totals.roundOff !== 0 ? <><dt>Round-off</dt><dd>{formatRupees(totals.roundOff)}</dd></> : null}
        <dt>Total</dt><dd className="totals-grand">{formatRupees(totals.grand)}</dd>
      </dl>
      <div className="form-actions">
        {modes.length === 0 ? <span className="field-hint">No payment modes</span> : (
          <Button variant="accent" disabled={saving || totals.grand <= 0} onClick={() => setPayOpen(true)}>Pay</Button>
        )}
      </div>
      <PaymentSplitDialog
        open={payOpen}
        total={totals.grand}
        firstMode={mode}
        modes={modes}
        busy={saving}
        onClose={() => setPayOpen(false)}
        onFinalize={async (splits) => {
          const saved = await save(splits.reduce((s, p) => s + p.amount, 0), splits[0]?.mode ?? 'cash', splits);
          if (!saved) return;
          setMode(splits[0]?.mode ?? mode);
          leave({ title: 'Purchase saved', lines: [saved.invoice_number, splitModesText(splits, modes), formatRupees(saved.grand_total)] });
        }}
      />
    </section>
  );
}
