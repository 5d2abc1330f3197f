import { useCallback, useEffect, useRef, useState } from 'react';
import { useSearchParams } from 'react-router';
import { getInvoice, listInvoices, listParties, saveInvoice } from '../../api/billing';
import { listItems } from '../../api/catalogue';
import { listGodowns, type Godown } from '../../api/distribution';
import { getUnits } from '../../api/settings';
import type { Invoice, Item, ItemUnit, Party } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable } from '../../components/DataTable';
import { NumberInput, SelectField, TextField } from '../../components/Fields';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { todayIso } from '../../format/dates';
import { formatDate, unitShort } from '../../format/format';
import { ForTypes, loadFailed } from './common';
import {
  addItemLine,
  emptyPurchaseLine,
  purchaseInput,
  receiptFromOrder,
  type PurchaseDocKind,
  type PurchaseLine,
} from './purchaseOrderRules';

const SEARCH_WAIT_MS = 150;

/** A line's number box: quantities to three places, rates to the paisa. */
function DecimalBox({ label, kind, value, onValue }: { label: string; kind: 'qty' | 'money'; value: number; onValue: (v: number) => void }) {
  return <NumberInput className="input" kind={kind} aria-label={label} value={value} onValueChange={onValue} />;
}

function PurchaseOrders() {
  const toasts = useToasts();
  const { showError } = toasts;
  const [params] = useSearchParams();
  const fromPo = params.get('fromPo');
  const [tab, setTab] = useState<PurchaseDocKind>(params.get('tab') === 'grn' ? 'grn' : 'purchase_order');
  const [search, setSearch] = useState('');
  const [rows, setRows] = useState<Invoice[]>([]);
  const [loadError, setLoadError] = useState('');
  const [formOpen, setFormOpen] = useState(fromPo !== null);
  const [suppliers, setSuppliers] = useState<Party[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [units, setUnits] = useState<ItemUnit[]>([]);
  const [godowns, setGodowns] = useState<Godown[]>([]);
  const [supplier, setSupplier] = useState('');
  const [date, setDate] = useState(todayIso());
  const [godown, setGodown] = useState('');
  const [link, setLink] = useState<string | null>(null);
  const [lines, setLines] = useState<PurchaseLine[]>([emptyPurchaseLine()]);
  const [saving, setSaving] = useState(false);
  const listSeq = useRef(0);

  const loadList = useCallback((kind: PurchaseDocKind, text: string) => {
    const seq = ++listSeq.current;
    listInvoices(kind, text.trim() === '' ? null : text).then(
      (r) => { if (seq === listSeq.current) { setRows(r); setLoadError(''); } },
      (e) => { if (seq === listSeq.current) setLoadError(loadFailed(e)); },
    );
  }, []);
  useEffect(() => {
    const t = window.setTimeout(() => loadList(tab, search), SEARCH_WAIT_MS);
    return () => window.clearTimeout(t);
  }, [tab, search, loadList]);

  useEffect(() => {
    if (!formOpen) return;
    Promise.all([listParties('supplier', null, 1000), listItems(null, null), getUnits(), listGodowns()]).then(
      ([ps, its, us, gs]) => {
        setSuppliers(ps);
        setItems(its.filter((i) => i.is_active !== false));
        setUnits(us);
        setGodowns(gs);
        setGodown((g) => g || (gs.find((x) => x.is_default) ?? gs[0])?.id || '');
      },
      (e) => showError(loadFailed(e)),
    );
  }, [formOpen, showError]);

  const receive = useCallback((orderId: string) => {
    setTab('grn');
    setFormOpen(true);
    getInvoice(orderId).then(
      (doc) => {
        const taken = receiptFromOrder(doc);
        if (!taken) return;
        setSupplier(taken.partyId);
        setLink(taken.linkId);
        setLines(taken.lines);
      },
      (e) => showError(e),
    );
  }, [showError]);
  const opened = useRef(false);
  useEffect(() => {
    if (fromPo && !opened.current) {
      opened.current = true;
      receive(fromPo);
    }
  }, [fromPo, receive]);

  const grn = tab === 'grn';
  const kindWord = grn ? 'GRN' : 'PO';
  const patchLine = (key: string, p: Partial<PurchaseLine>) => setLines((ls) => ls.map((l) => (l.key === key ? { ...l, ...p } : l)));

  const save = async () => {
    const chosen = suppliers.find((s) => s.id === supplier) ?? null;
    const input = purchaseInput({ kind: tab, supplier: chosen, date, godownId: godown, linkId: link, lines });
    if (typeof input === 'string') return toasts.showError(input);
    setSaving(true);
    try {
      await saveInvoice(input);
      toasts.showSuccess(grn ? 'GRN saved — stock updated' : 'Purchase order saved');
      setFormOpen(false);
      setLines([emptyPurchaseLine()]);
      setLink(null);
      loadList(tab, search);
    } catch (e) {
      toasts.showError(e);
    } finally {
      setSaving(false);
    }
  };

  if (formOpen) {
    return (
      <section className="page">
        <PageHeader
          title={grn ? 'New GRN (goods receipt)' : 'New purchase order'}
          subtitle={grn ? 'Receive stock into godown — link to PO optional' : 'Order stock from supplier — no stock until GRN'}
          actions={<Button variant="secondary" onClick={() => setFormOpen(false)}>Cancel</Button>}
        />
        {toasts.element}
        <div className="form-grid">
          <SelectField label="Supplier" name="po-supplier" value={supplier} onChange={(e) => setSupplier(e.target.value)}>
            <option value="">Optional</option>
            {suppliers.map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
          </SelectField>
          <TextField label="Date" name="po-date" type="date" value={date} onChange={(e) => setDate(e.target.value)} />
          {grn ? (
            <SelectField label="Receive into godown" name="po-godown" value={godown} onChange={(e) => setGodown(e.target.value)}>
              {godowns.length === 0 ? <option value="">—</option> : null}
              {godowns.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
            </SelectField>
          ) : null}
          {grn && link ? <TextField label="Linked PO" name="po-link" readOnly value={link} /> : null}
          <SelectField
            label="Add item"
            name="po-add-item"
            value=""
            onChange={(e) => {
              const item = items.find((i) => i.id === e.target.value);
              if (item) setLines((ls) => addItemLine(ls, item, unitShort(item, units)));
            }}
          >
            <option value="">Search item…</option>
            {items.map((i) => <option key={i.id} value={i.id}>{i.name}</option>)}
          </SelectField>
        </div>
        <DataTable
          rows={lines}
          rowKey={(l) => l.key}
          pageSize={500}
          columns={[
            { key: 'item', header: 'Item', render: (l) => l.item_name || '—' },
            { key: 'qty', header: 'Qty', render: (l) => <DecimalBox label={`Qty of ${l.item_name || 'line'}`} kind="qty" value={l.quantity} onValue={(v) => patchLine(l.key, { quantity: v })} /> },
            { key: 'rate', header: 'Rate', render: (l) => <DecimalBox label={`Rate of ${l.item_name || 'line'}`} kind="money" value={l.price} onValue={(v) => patchLine(l.key, { price: v })} /> },
            { key: 'gst', header: 'GST %', align: 'right', render: (l) => `${l.gst_rate}%` },
          ]}
        />
        <div className="form-actions">
          <Button loading={saving} onClick={() => void save()}>{`Save ${kindWord}`}</Button>
        </div>
      </section>
    );
  }

  return (
    <section className="page">
      <PageHeader
        title="PO / GRN"
        subtitle="Purchase orders then goods receipt — stock enters on GRN"
        actions={<Button onClick={() => { setLink(null); setFormOpen(true); }}>{`New ${kindWord}`}</Button>}
      />
      {toasts.element}
      <div className="report-tabs" role="tablist" aria-label="Documents">
        {([['purchase_order', 'Purchase orders'], ['grn', 'GRN receipts']] as const).map(([k, label]) => (
          <button key={k} type="button" role="tab" aria-selected={tab === k} className={tab === k ? 'chip is-on' : 'chip'} onClick={() => setTab(k)}>
            {label}
          </button>
        ))}
      </div>
      <TextField label="Search" name="po-search" placeholder="Number or supplier" value={search} onChange={(e) => setSearch(e.target.value)} />
      {loadError ? <div className="alert alert-danger" role="alert">{loadError}</div> : null}
      <DataTable
        rows={rows}
        rowKey={(r) => r.id}
        emptyText={`No ${grn ? 'GRNs' : 'POs'} yet`}
        columns={[
          { key: 'no', header: 'Number', render: (r) => r.invoice_number },
          { key: 'date', header: 'Date', render: (r) => formatDate(r.invoice_date) },
          { key: 'party', header: 'Supplier', render: (r) => r.party_name || '—' },
          ...(grn ? [] : [{
            key: 'receive', header: '', render: (r: Invoice) => <Button size="sm" variant="secondary" onClick={() => receive(r.id)}>Receive GRN</Button>,
          }]),
        ]}
      />
    </section>
  );
}

export default function PurchaseOrdersScreen() {
  return <ForTypes types={['distributor', 'manufacturing']}><PurchaseOrders /></ForTypes>;
}
