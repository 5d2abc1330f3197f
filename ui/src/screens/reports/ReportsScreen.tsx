import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { getInvoice, listInvoicePayments, listParties, listRevokedInvoices, restoreSaleInvoice, revokeSaleInvoice } from '../../api/billing';
import { printInvoiceSilent, saveInvoicePdfTo } from '../../api/printing';
import {
  estimatesReport, godownStockReport, nearExpiryReport, outstandingPartiesReport, partyStatement, receivablesAgeingReport,
  salesReport, stockReport, taxReport,
  type GodownStockRow, type NearExpiryBatch, type OutstandingParty, type PartyStatement, type ReceivablesAgeing, type TaxSummary,
} from '../../api/reports';
import { getOrgAdminEmail } from '../../api/settings';
import type { Invoice, Item, Party, Payment } from '../../api/types';
import { shell } from '../../bridge/shell';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { SelectField, TextField } from '../../components/Fields';
import { InlineLoader } from '../../components/InlineLoader';
import { Modal } from '../../components/Modal';
import { Money } from '../../components/Money';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { dateRangeFor, todayIso, type DatePreset } from '../../format/dates';
import { formatDate, formatQty, statusWord } from '../../format/format';
import { useApp } from '../../state/AppProvider';
import { businessTypeOrRetail } from '../../state/businessType';
import {
  PRESETS, RANGE_TABS, csvFor, csvText, editRange, loadingLabel, reportTabs, stockValue, tabFor, tenderNote, timeLeftText,
  type DateRange, type ReportTab,
} from './reportRules';

const PAGE = 25;

function download(name: string, text: string) {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/csv;charset=utf-8' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function Tiles({ items }: { items: Array<[string, number | undefined]> }) {
  return (
    <div className="dash-figures report-tiles">
      {items.map(([label, v]) => (
        <div className="dash-figure" key={label}>
          <span>{label}</span>
          <strong><Money amount={v ?? 0} /></strong>
        </div>
      ))}
    </div>
  );
}

function LinesTable({ invoice }: { invoice: Invoice }) {
  return (
    <DataTable
      rows={invoice.lines ?? []}
      rowKey={(l) => l.id}
      pageSize={PAGE}
      emptyText="No lines"
      columns={[
        { key: 'item_name', header: 'Item' },
        { key: 'quantity', header: 'Qty', align: 'right', render: (l) => formatQty(l.quantity) },
        { key: 'price', header: 'Price', align: 'right', render: (l) => <Money amount={l.price} plain /> },
        { key: 'gst_rate', header: 'GST%', align: 'right', render: (l) => String(l.gst_rate) },
        { key: 'line_total', header: 'Amount', align: 'right', render: (l) => <Money amount={l.line_total} plain /> },
      ]}
    />
  );
}

function Totals({ invoice, paid }: { invoice: Invoice; paid?: boolean }) {
  const rows: Array<[string, number]> = [
    ['Taxable', invoice.taxable_amount], ['CGST', invoice.cgst], ['SGST', invoice.sgst], ['IGST', invoice.igst], ['Total', invoice.grand_total],
  ];
  if (paid) rows.push(['Paid', invoice.paid_amount], ['Balance', invoice.balance_amount]);
  return (
    <dl className="report-totals">
      {rows.map(([k, v]) => (
        <div key={k}><dt>{k}</dt><dd><Money amount={v} /></dd></div>
      ))}
    </dl>
  );
}

/** The detail panel of one sale, loaded when the row is expanded. */
function SaleDetails({ id, onError }: { id: string; onError: (e: unknown) => void }) {
  const [invoice, setInvoice] = useState<Invoice | null>(null);
  const [tenders, setTenders] = useState<Payment[]>([]);
  useEffect(() => {
    let live = true;
    Promise.all([getInvoice(id), listInvoicePayments(id)])
      .then(([inv, pays]) => {
        if (!live) return;
        setInvoice(inv);
        setTenders(pays);
      })
      .catch((e) => live && onError(e));
    return () => {
      live = false;
    };
  }, [id, onError]);
  if (!invoice) return <InlineLoader />;
  const note = tenderNote(tenders.length, invoice.paid_amount);
  return (
    <div className="report-detail">
      <p>
        <strong>{invoice.invoice_number}</strong>{` · ${formatDate(invoice.invoice_date)} · ${invoice.party_name || 'Walk-in'} · ${statusWord(invoice.status)}`}
      </p>
      <h3>Items</h3>
      <LinesTable invoice={invoice} />
      <h3>Payment</h3>
      {note ? <p className="muted">{note}</p> : (
        <DataTable
          rows={tenders}
          rowKey={(p) => p.id}
          columns={[
            { key: 'mode', header: 'Mode' },
            { key: 'amount', header: 'Amount', align: 'right', render: (p) => <Money amount={p.amount} plain /> },
            { key: 'payment_date', header: 'Date', nowrap: true, render: (p) => formatDate(p.payment_date) },
          ]}
        />
      )}
      <Totals invoice={invoice} paid />
    </div>
  );
}

export default function ReportsScreen() {
  const app = useApp();
  const navigate = useNavigate();
  const businessType = app.profile?.business_type;
  const restaurant = businessTypeOrRetail(businessType) === 'restaurant';
  const tabs = reportTabs(businessType);
  const toasts = useToasts();
  const { showError, showSuccess } = toasts;

  const [wantedTab, setTab] = useState<ReportTab>('sales');
  const tab = tabFor(businessType, wantedTab);
  const [range, setRange] = useState<DateRange>(() => ({ preset: 'today', ...dateRangeFor('today') }));
  const [sales, setSales] = useState<Invoice[]>([]);
  const [estimates, setEstimates] = useState<Invoice[]>([]);
  const [revoked, setRevoked] = useState<Invoice[]>([]);
  const [stock, setStock] = useState<Item[]>([]);
  const [outstanding, setOutstanding] = useState<OutstandingParty[]>([]);
  const [godown, setGodown] = useState<GodownStockRow[]>([]);
  const [expiry, setExpiry] = useState<NearExpiryBatch[]>([]);
  const [tax, setTax] = useState<TaxSummary | null>(null);
  const [ageing, setAgeing] = useState<ReceivablesAgeing | null>(null);
  const [statement, setStatement] = useState<PartyStatement | null>(null);
  const [parties, setParties] = useState<Party[]>([]);
  const partiesAsked = useRef(false);
  const [partyId, setPartyId] = useState('');
  const [adminEmail, setAdminEmail] = useState<string | null>(null);
  const adminAsked = useRef(false);
  const [estimate, setEstimate] = useState<Invoice | null>(null);
  const [estimateBusy, setEstimateBusy] = useState(false);
  const [revoking, setRevoking] = useState<Invoice | null>(null);
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [revokeBusy, setRevokeBusy] = useState(false);
  const [restoringId, setRestoringId] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [loads, setLoads] = useState(0);
  const loadSeq = useRef(0);

  useEffect(() => {
    if (wantedTab !== tab) setTab(tab);
  }, [wantedTab, tab]);

  const load = useCallback(async () => {
    const seq = ++loadSeq.current;
    if (tab === 'party' && !partyId) {
      setStatement(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    try {
      switch (tab) {
        case 'sales': { const r = await salesReport(range.from, range.to); if (seq === loadSeq.current) setSales(r); break; }
        case 'estimates': { const r = await estimatesReport(range.from, range.to); if (seq === loadSeq.current) setEstimates(r); break; }
        case 'restore': { const r = await listRevokedInvoices(); if (seq === loadSeq.current) setRevoked(r); break; }
        case 'tax': { const r = await taxReport(range.from, range.to); if (seq === loadSeq.current) setTax(r); break; }
        case 'stock': { const r = await stockReport(restaurant ? 'raw' : null); if (seq === loadSeq.current) setStock(r); break; }
        case 'party': { const r = await partyStatement(partyId, range.from, range.to); if (seq === loadSeq.current) setStatement(r); break; }
        case 'ageing': { const r = await receivablesAgeingReport(); if (seq === loadSeq.current) setAgeing(r); break; }
        case 'outstanding': { const r = await outstandingPartiesReport(); if (seq === loadSeq.current) setOutstanding(r.parties); break; }
        case 'godown': { const r = await godownStockReport(null); if (seq === loadSeq.current) setGodown(r.rows); break; }
        case 'expiry': { const r = await nearExpiryReport(30); if (seq === loadSeq.current) setExpiry(r.batches); break; }
      }
    } catch (e) {
      if (seq === loadSeq.current) showError(e);
    } finally {
      if (seq === loadSeq.current) {
        setLoading(false);
        setLoads((n) => n + 1);
      }
    }
  }, [tab, range.from, range.to, partyId, restaurant, showError]);

  // two display frames after a change, a newer change cancelling the pending load
  useEffect(() => {
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => void load());
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [load]);

  useEffect(() => {
    if (tab !== 'party' || partiesAsked.current) return;
    partiesAsked.current = true;
    listParties(null, null, 1000).then(setParties).catch(() => {});
  }, [tab]);

  useEffect(() => {
    if ((tab !== 'restore' && !revoking) || adminAsked.current) return;
    adminAsked.current = true;
    getOrgAdminEmail().then(setAdminEmail).catch(() => {});
  }, [tab, revoking]);

  const choosePreset = (preset: DatePreset) =>
    setRange((r) => (preset === 'custom' ? { ...r, preset } : { preset, ...dateRangeFor(preset) }));

  const csv = csvFor(tab, { sales, estimates, revoked, stock, tax, statement }, todayIso());
  const exportCsv = () => {
    if (csv) download(csv.name, csvText(csv.rows));
  };

  const openEstimate = async (id: string) => {
    try {
      setEstimate(await getInvoice(id));
    } catch (e) {
      showError(e);
    }
  };

  const printEstimate = async () => {
    if (!estimate) return;
    setEstimateBusy(true);
    try {
      const r = await printInvoiceSilent(estimate.id);
      if (r.printed) {
        showSuccess(r.message);
        return;
      }
      const path = await shell.saveFile({
        title: 'Save estimate PDF',
        defaultPath: r.suggested_filename || `${estimate.invoice_number}.pdf`,
        filters: [{ name: 'PDF', extensions: ['pdf'] }],
      });
      if (!path) return;
      showSuccess(await saveInvoicePdfTo(estimate.id, path));
    } catch (e) {
      showError(e);
    } finally {
      setEstimateBusy(false);
    }
  };

  const submitRevoke = async (e: FormEvent) => {
    e.preventDefault();
    if (!revoking) return;
    setRevokeBusy(true);
    try {
      await revokeSaleInvoice(revoking.id, username.trim(), password);
      setRevoking(null);
      setPassword('');
      showSuccess('Invoice moved to Restore invoices. You have 24 hours to restore it.');
      void load();
    } catch (err) {
      showError(err);
    } finally {
      setRevokeBusy(false);
    }
  };

  const restore = async (id: string) => {
    setRestoringId(id);
    try {
      await restoreSaleInvoice(id);
      showSuccess('Invoice restored');
    } catch (e) {
      showError(e);
    } finally {
      setRestoringId(null);
      void load();
    }
  };

  const saleColumns: Column<Invoice>[] = [
    { key: 'invoice_date', header: 'Date', nowrap: true, render: (i) => formatDate(i.invoice_date) },
    { key: 'invoice_number', header: 'Invoice', nowrap: true },
    { key: 'party_name', header: 'Party', render: (i) => i.party_name || '—' },
    { key: 'taxable_amount', nowrap: true, header: 'Taxable', align: 'right', render: (i) => <Money amount={i.taxable_amount} plain /> },
    { key: 'total_tax', nowrap: true, header: 'Tax', align: 'right', render: (i) => <Money amount={i.total_tax} plain /> },
    { key: 'grand_total', nowrap: true, header: 'Total', align: 'right', render: (i) => <Money amount={i.grand_total} plain /> },
    {
      key: 'actions', header: '', align: 'right', render: (i) => (
        <span className="row-actions" onClick={(e) => e.stopPropagation()}>
          <Button size="sm" variant="secondary" onClick={() => navigate(`/app/print/${encodeURIComponent(i.id)}`, { state: { from: 'reports' } })}>View invoice</Button>
          <Button size="sm" variant="danger" onClick={() => { setUsername(''); setPassword(''); setRevoking(i); }}>Revoke</Button>
        </span>
      ),
    },
  ];

  const estimateColumns: Column<Invoice>[] = [
    { key: 'invoice_date', header: 'Date', nowrap: true, render: (i) => formatDate(i.invoice_date) },
    {
      key: 'invoice_number', header: 'Estimate', nowrap: true, render: (i) => (
        <button type="button" className="link-button" onClick={(e) => { e.stopPropagation(); void openEstimate(i.id); }}>{i.invoice_number}</button>
      ),
    },
    { key: 'party_name', header: 'Party', render: (i) => i.party_name || '—' },
    { key: 'taxable_amount', nowrap: true, header: 'Taxable', align: 'right', render: (i) => <Money amount={i.taxable_amount} plain /> },
    { key: 'total_tax', nowrap: true, header: 'Tax', align: 'right', render: (i) => <Money amount={i.total_tax} plain /> },
    { key: 'grand_total', nowrap: true, header: 'Total', align: 'right', render: (i) => <Money amount={i.grand_total} plain /> },
    {
      key: 'view', header: '', align: 'right', render: (i) => (
        <Button size="sm" variant="secondary" onClick={(e) => { e.stopPropagation(); void openEstimate(i.id); }}>View</Button>
      ),
    },
  ];

  const body = () => {
    if (tab === 'party' && !partyId) return null;
    if (loading) return <InlineLoader label={loadingLabel(tab)} />;
    switch (tab) {
      case 'sales':
        return (
          <DataTable
            rows={sales} rowKey={(i) => i.id} columns={saleColumns} pageSize={PAGE} emptyText="No sales in range"
            renderDetails={(i) => <SaleDetails id={i.id} onError={showError} />}
          />
        );
      case 'estimates':
        return (
          <DataTable
            rows={estimates} rowKey={(i) => i.id} columns={estimateColumns} pageSize={PAGE} emptyText="No estimates in range"
            onRowClick={(i) => void openEstimate(i.id)}
          />
        );
      case 'restore':
        return (
          <>
            <p className="muted">Revoked sales stay here for 24 hours. After that they are permanently removed.</p>
            <DataTable
              rows={revoked} rowKey={(i) => i.id} pageSize={PAGE} emptyText="No revoked invoices in the last 24 hours"
              columns={[
                { key: 'invoice_date', header: 'Date', nowrap: true, render: (i) => formatDate(i.invoice_date) },
                { key: 'invoice_number', header: 'Invoice', nowrap: true },
                { key: 'party_name', header: 'Party', render: (i) => i.party_name || '—' },
                { key: 'grand_total', nowrap: true, header: 'Total', align: 'right', render: (i) => <Money amount={i.grand_total} plain /> },
                { key: 'left', header: 'Time left', render: (i) => timeLeftText(i.deleted_at) },
                {
                  key: 'restore', header: '', align: 'right', render: (i) => (
                    <Button size="sm" loading={restoringId === i.id} disabled={restoringId !== null} onClick={() => void restore(i.id)}>Restore</Button>
                  ),
                },
              ]}
            />
          </>
        );
      case 'tax':
        return <Tiles items={[['Taxable', tax?.taxable], ['CGST', tax?.cgst], ['SGST', tax?.sgst], ['IGST', tax?.igst], ['Invoice total', tax?.total]]} />;
      case 'stock':
        return (
          <DataTable
            rows={stock} rowKey={(i) => i.id} pageSize={PAGE} emptyText="No stock"
            columns={[
              { key: 'name', header: 'Item' },
              { key: 'sku', header: 'SKU', render: (i) => i.sku || '—' },
              { key: 'stock_qty', header: 'Stock', align: 'right', render: (i) => formatQty(i.stock_qty) },
              { key: 'value', header: 'Value', align: 'right', render: (i) => <Money amount={stockValue(i)} plain /> },
            ]}
          />
        );
      case 'ageing':
        return (
          <Tiles items={[['0–30 days', ageing?.bucket_0_30], ['31–60 days', ageing?.bucket_31_60], ['61–90 days', ageing?.bucket_61_90], ['90+ days', ageing?.bucket_90_plus], ['Total due', ageing?.total]]} />
        );
      case 'outstanding':
        return (
          <DataTable
            rows={outstanding} rowKey={(p) => p.id} pageSize={PAGE} emptyText="No outstanding balances"
            columns={[
              { key: 'name', header: 'Party' },
              { key: 'balance', header: 'Balance', align: 'right', render: (p) => <Money amount={p.balance} plain /> },
              { key: 'invoice_due', header: 'Open invoices', align: 'right', render: (p) => <Money amount={p.invoice_due} plain /> },
              { key: 'credit_limit', header: 'Credit limit', align: 'right', render: (p) => (p.credit_limit > 0 ? <Money amount={p.credit_limit} plain /> : '—') },
            ]}
          />
        );
      case 'godown':
        return (
          <DataTable
            rows={godown} rowKey={(r) => `${r.godown_id}/${r.item_id}`} pageSize={PAGE} emptyText="No godown stock movements yet"
            columns={[
              { key: 'godown_name', header: 'Godown' },
              { key: 'item_name', header: 'Item' },
              { key: 'sku', header: 'SKU', render: (r) => r.sku || '—' },
              { key: 'qty', header: 'Qty', align: 'right', render: (r) => formatQty(r.qty) },
            ]}
          />
        );
      case 'expiry':
        return (
          <DataTable
            rows={expiry} rowKey={(b) => b.id} pageSize={PAGE} emptyText="No batches expiring in the next 30 days"
            columns={[
              { key: 'batch_no', header: 'Batch' },
              { key: 'item_name', header: 'Item' },
              { key: 'expiry_date', header: 'Expiry', nowrap: true, render: (b) => formatDate(b.expiry_date) },
              { key: 'days_left', header: 'Days', align: 'right', render: (b) => String(b.days_left) },
              { key: 'qty', header: 'Qty', align: 'right', render: (b) => formatQty(b.qty) },
              { key: 'godown_name', header: 'Godown', render: (b) => b.godown_name || '—' },
            ]}
          />
        );
      case 'party':
        if (!statement) return null;
        return (
          <>
            <p className="report-party">{statement.party.name} · Balance <Money amount={statement.party.balance} /></p>
            <h2 className="report-heading">Invoices</h2>
            <DataTable
              rows={statement.invoices} rowKey={(i) => i.id} pageSize={PAGE} emptyText="No invoices in range"
              columns={[
                { key: 'invoice_date', header: 'Date', nowrap: true, render: (i) => formatDate(i.invoice_date) },
                { key: 'invoice_number', header: 'Number' },
                { key: 'doc_type', header: 'Type' },
                { key: 'grand_total', nowrap: true, header: 'Amount', align: 'right', render: (i) => <Money amount={i.grand_total} plain /> },
              ]}
            />
            <h2 className="report-heading">Payments</h2>
            <DataTable
              rows={statement.payments} rowKey={(p) => p.id} pageSize={PAGE} emptyText="No payments in range"
              columns={[
                { key: 'payment_date', header: 'Date', nowrap: true, render: (p) => formatDate(p.payment_date) },
                { key: 'payment_type', header: 'Type' },
                { key: 'mode', header: 'Mode' },
                { key: 'amount', header: 'Amount', align: 'right', render: (p) => <Money amount={p.amount} plain /> },
              ]}
            />
          </>
        );
    }
  };

  return (
    <section className="page reports">
      <PageHeader title="Reports" subtitle={restaurant ? 'Sales, tax, raw stock, and restore' : 'Sales, tax, stock, and statements'} />
      {toasts.element}
      <div className="report-tabs" role="tablist" aria-label="Reports">
        {tabs.map((t) => (
          <button key={t.key} type="button" role="tab" aria-selected={t.key === tab} className={t.key === tab ? 'chip is-on' : 'chip'} onClick={() => setTab(t.key)}>
            {t.label}
          </button>
        ))}
      </div>
      <div className="report-toolbar">
        {RANGE_TABS.has(tab) ? (
          <>
            <div className="report-presets" role="group" aria-label="Range">
              {PRESETS.map((p) => (
                <button key={p.key} type="button" className={p.key === range.preset ? 'chip is-on' : 'chip'} aria-pressed={p.key === range.preset} onClick={() => choosePreset(p.key)}>
                  {p.label}
                </button>
              ))}
            </div>
            {range.preset === 'custom' ? (
              <>
                <TextField label="From" name="report-from" type="date" value={range.from} max={range.to} onChange={(e) => e.target.value && setRange((r) => editRange(r, 'from', e.target.value))} />
                <TextField label="To" name="report-to" type="date" value={range.to} min={range.from} onChange={(e) => e.target.value && setRange((r) => editRange(r, 'to', e.target.value))} />
              </>
            ) : null}
          </>
        ) : null}
        {tab === 'party' ? (
          <SelectField label="Party" name="report-party" value={partyId} onChange={(e) => setPartyId(e.target.value)}>
            <option value="">Select party…</option>
            {parties.map((p) => <option key={p.id} value={p.id}>{p.name}</option>)}
          </SelectField>
        ) : null}
        <div className="report-actions">
          <Button variant="secondary" onClick={() => void load()}>Refresh</Button>
          <Button variant="secondary" disabled={!csv} onClick={exportCsv}>Export CSV</Button>
        </div>
      </div>
      <div className="report-body" data-tab={tab} data-loads={loads} aria-busy={loading || undefined}>{body()}</div>

      <Modal
        open={estimate !== null}
        wide
        title={estimate ? `${estimate.invoice_number} · ${estimate.party_name || 'Walk-in'}` : ''}
        onClose={() => !estimateBusy && setEstimate(null)}
        footer={estimate ? (
          <>
            <Button loading={estimateBusy} onClick={() => void printEstimate()}>Print / Save PDF</Button>
            <Button variant="secondary" disabled={estimateBusy} onClick={() => { const id = estimate.id; setEstimate(null); navigate(`/app/sales?fromEstimate=${encodeURIComponent(id)}`); }}>Convert to sale</Button>
            <Button variant="ghost" disabled={estimateBusy} onClick={() => setEstimate(null)}>Close</Button>
          </>
        ) : null}
      >
        {estimate ? (
          <>
            <p>{formatDate(estimate.invoice_date)}</p>
            <LinesTable invoice={estimate} />
            <Totals invoice={estimate} />
            {estimate.notes ? <p className="muted">{estimate.notes}</p> : null}
          </>
        ) : null}
      </Modal>

      <Modal open={revoking !== null} title="Revoke sale" onClose={() => !revokeBusy && setRevoking(null)}>
        {revoking ? (
          <form onSubmit={(e) => void submitRevoke(e)} autoComplete="off">
            <p>
              {`Revoke ${revoking.invoice_number} (`}<Money amount={revoking.grand_total} />{')? Stock and party balances will be reversed. The invoice will sit in Restore invoices for 24 hours, then be permanently deleted.'}
            </p>
            <p className="muted">
              {`Confirm with the organization admin account${adminEmail ? ` (${adminEmail})` : ''}, the first account the organization signed up with.`}
            </p>
            <TextField label="Admin username (email)" name="revoke-username" required autoFocus autoComplete="off" value={username} onChange={(e) => setUsername(e.target.value)} />
            <TextField label="Admin password" name="revoke-password" type="password" required autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
            <div className="modal-footer">
              <Button type="submit" variant="danger" loading={revokeBusy}>Revoke invoice</Button>
              <Button variant="secondary" disabled={revokeBusy} onClick={() => setRevoking(null)}>Cancel</Button>
            </div>
          </form>
        ) : null}
      </Modal>
    </section>
  );
}
