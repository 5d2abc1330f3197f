import { useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { getInvoice, listParties, listPaymentModes, saveInvoice } from '../../api/billing';
import { listItems, listItemVariants } from '../../api/catalogue';
import { listGodowns, listSchemes } from '../../api/distribution';
import { getUnits } from '../../api/settings';
import type { Godown, Invoice, InvoiceInput, InvoicePaymentSplit, Item, ItemUnit, ItemVariant, Party, PaymentMode, Scheme } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { Button } from '../../components/Button';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { saleDraftHasWork, useUnsavedGuard, useUnsavedLeaveRegistry } from '../../components/UnsavedLeave';
import { NumberInput } from '../../components/Fields';
import { todayIso } from '../../format/dates';
import { formatRupees, unitShort } from '../../format/format';
import { GST_RATES } from '../../format/gst';
import { useApp } from '../../state/AppProvider';
import { businessTypeOrRetail } from '../../state/businessType';
import {
  defaultModeOf, formLineKey, formTotals, interStateFor, lineKey, lineName, lineNet, schemeDiscount, splitModesText,
  startingPrice, stockCap, stockMessageForForm, wholesalePrice,
} from './billingRules';
import { PaymentSplitDialog } from './PaymentSplitDialog';
import { printStep } from './printStep';
import { VariantPicker } from './VariantPicker';

export type SaleDocType = 'sale' | 'estimate' | 'challan';

export interface FormLine {
  key: string;
  item_id: string | null;
  item_name: string;
  hsn_sac: string | null;
  quantity: number;
  unit: string;
  price: number;
  discount_pct: number;
  gst_rate: number;
  cost_price: number;
  variant_id: string | null;
  variant_name: string | null;
}

export const blankLine = (): FormLine => ({
  key: formLineKey(), item_id: null, item_name: '', hsn_sac: null, quantity: 1, unit: 'PCS', price: 0,
  discount_pct: 0, gst_rate: 18, cost_price: 0, variant_id: null, variant_name: null,
});

export function docTypeOf(type: string | null | undefined): SaleDocType {
  return type === 'estimate' || type === 'challan' ? type : 'sale';
}

const HEADINGS: Record<SaleDocType, string> = { sale: 'New sale', estimate: 'New estimate', challan: 'New challan' };

const lineInput = ({ key: _key, ...rest }: FormLine) => rest;

/** The sale, estimate and challan form. */
export default function SaleForm({ fixedType }: { fixedType?: SaleDocType }) {
  const app = useApp();
  const kind = businessTypeOrRetail(app.profile?.business_type);
  const withGodowns = kind === 'distributor' || kind === 'manufacturing';
  const distributor = kind === 'distributor';
  const clothing = kind === 'clothing';
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const registry = useUnsavedLeaveRegistry();
  const toasts = useToasts();

  const docType = fixedType ?? docTypeOf(params.get('type'));
  const sourceId = docType === 'sale' ? (params.get('fromEstimate') ?? '').trim() : '';

  const [parties, setParties] = useState<Party[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [modes, setModes] = useState<PaymentMode[]>([]);
  const [units, setUnits] = useState<ItemUnit[]>([]);
  const [godowns, setGodowns] = useState<Godown[]>([]);
  const [schemes, setSchemes] = useState<Scheme[]>([]);
  const [partyId, setPartyId] = useState('');
  const [date, setDate] = useState(todayIso());
  const [interState, setInterState] = useState(false);
  const [inclusive, setInclusive] = useState(false);
  const [mode, setMode] = useState('cash');
  const [notes, setNotes] = useState('');
  const [extra, setExtra] = useState<{ due_date: string | null; terms: string | null; salesman: string | null; template_id: string | null }>(
    { due_date: null, terms: null, salesman: null, template_id: null });
  const [godownId, setGodownId] = useState('');
  const [lines, setLines] = useState<FormLine[]>([blankLine()]);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const [payOpen, setPayOpen] = useState(false);
  const [picking, setPicking] = useState<Item | null>(null);
  const variantsOf = useRef(new Map<string, ItemVariant[]>());
  // A document saved whose follow-up did not finish: never saved again.
  const savedRef = useRef<Invoice | null>(null);

  const party = parties.find((p) => p.id === partyId) ?? null;

  const reset = () => {
    setPartyId('');
    setDate(todayIso());
    setInterState(false);
    setInclusive(false);
    setNotes('');
    setExtra({ due_date: null, terms: null, salesman: null, template_id: null });
    setLines([blankLine()]);
    setError('');
    savedRef.current = null;
  };

  const fetchItems = () => listItems(null, null).then(setItems, (e) => setError(errorText(e)));

  useEffect(() => {
    reset();
    let live = true;
    Promise.all([
      listParties('customer', null, 1000),
      listItems(null, null),
      listPaymentModes(true),
      getUnits(),
      withGodowns ? listGodowns() : Promise.resolve([] as Godown[]),
      distributor ? listSchemes(true) : Promise.resolve([] as Scheme[]),
      sourceId ? getInvoice(sourceId) : Promise.resolve(null),
    ]).then(
      ([ps, its, ms, us, gs, ss, est]) => {
        if (!live) return;
        setParties(ps);
        setItems(its);
        setModes(ms);
        setMode(defaultModeOf(ms));
        setUnits(us);
        setGodowns(gs);
        setGodownId((gs.find((g) => g.is_default) ?? gs[0])?.id ?? '');
        setSchemes(ss);
        if (est) {
          if (est.doc_type !== 'estimate') {
            setError('This document is no longer an estimate');
            return;
          }
          setPartyId(est.party_id ?? '');
          setDate(est.invoice_date || todayIso());
          setInterState(est.is_inter_state);
          setNotes(est.notes ?? '');
          setExtra({ due_date: est.due_date ?? null, terms: est.terms ?? null, salesman: est.salesman ?? null, template_id: est.template_id ?? null });
          setLines(est.lines.map((l) => ({
            key: formLineKey(), item_id: l.item_id, item_name: l.item_name, hsn_sac: l.hsn_sac, quantity: l.quantity,
            unit: l.unit || 'PCS', price: l.price, discount_pct: l.discount_pct, gst_rate: l.gst_rate,
            cost_price: its.find((i) => i.id === l.item_id)?.purchase_price ?? 0,
            variant_id: l.variant_id ?? null, variant_name: l.variant_name ?? null,
          })));
        }
      },
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [docType, sourceId]);

  // The inter-state flag follows the party and the shop's state.
  useEffect(() => {
    setInterState(interStateFor(app.profile?.state_code, party?.state_code));
  }, [partyId, party?.state_code, app.profile?.state_code]);

  const totals = useMemo(() => formTotals(lines, interState, inclusive), [lines, interState, inclusive]);
  const counting = lines.filter((l) => l.item_name.trim() !== '');
  const dirty = saleDraftHasWork({ lines, party_id: partyId || null, notes });
  const noun = docType === 'sale' ? 'sale' : docType;
  useUnsavedGuard(dirty, { message: `This ${noun} is not saved yet. Leave and you'll have to start again.` });
  // After a save the form is emptied first; the page changes once the guard has seen it empty.
  const [goTo, setGoTo] = useState<string | null>(null);
  useEffect(() => {
    if (goTo === null) return;
    setGoTo(null);
    navigate(goTo);
  }, [goTo, navigate]);

  const itemOf = (id: string | null) => (id ? items.find((i) => i.id === id) : undefined);
  const capOf = (l: FormLine): number | null => {
    const item = itemOf(l.item_id);
    if (!item) return null;
    const v = l.variant_id ? variantsOf.current.get(item.id)?.find((x) => x.id === l.variant_id) : null;
    return stockCap(item, l.variant_id ? v ?? null : null);
  };
  const withScheme = (l: FormLine, pid: string) =>
    distributor ? { ...l, discount_pct: schemeDiscount(schemes, l.item_id, pid || null, l.quantity, date, l.discount_pct) } : l;

  const chooseParty = (id: string) => {
    setPartyId(id);
    const p = parties.find((x) => x.id === id) ?? null;
    setLines((prev) => prev.map((l) => (l.item_id ? { ...l, price: wholesalePrice(itemOf(l.item_id), l.quantity, l.price, p) } : l)));
  };

  const addLine = (item: Item, variant: ItemVariant | null) => {
    const key = lineKey(item.id, variant?.id);
    const name = lineName(item.name, variant?.name);
    const existing = lines.find((l) => l.item_id && lineKey(l.item_id, l.variant_id) === key);
    const qty = (existing?.quantity ?? 0) + 1;
    const cap = stockCap(item, variant);
    if (cap !== null && qty > cap) {
      setError(stockMessageForForm(name, cap));
      return;
    }
    setError('');
    if (existing) {
      setLines((prev) => prev.map((l) => (l.key === existing.key
        ? withScheme({ ...l, quantity: qty, price: wholesalePrice(item, qty, l.price, party) }, partyId) : l)));
      return;
    }
    const line = withScheme({
      key: formLineKey(), item_id: item.id, item_name: name, hsn_sac: item.hsn_sac, quantity: 1, unit: unitShort(item, units),
      price: wholesalePrice(item, 1, startingPrice(item, variant), party), discount_pct: 0, gst_rate: item.gst_rate,
      cost_price: item.purchase_price, variant_id: variant?.id ?? null, variant_name: variant?.name ?? null,
    }, partyId);
    setLines((prev) => [...prev.filter((l) => l.item_id !== null || l.item_name.trim() !== ''), line]);
  };

  const pickItem = async (id: string) => {
    const item = itemOf(id);
    if (!item) return;
    if (!clothing) {
      addLine(item, null);
      return;
    }
    let vs = variantsOf.current.get(id);
    if (!vs) {
      try {
        vs = (await listItemVariants(id)).filter((v) => v.is_active);
      } catch (e) {
        setError(errorText(e));
        return;
      }
      variantsOf.current.set(id, vs);
    }
    if (vs.length === 0) addLine(item, null);
    else if (vs.length === 1) addLine(item, vs[0]!);
    else setPicking(item);
  };

  const update = (key: string, change: Partial<FormLine>) => setLines((prev) => prev.map((l) => (l.key === key ? { ...l, ...change } : l)));

  const changeQty = (l: FormLine, value: number) => {
    let q = value;
    const cap = capOf(l);
    if (cap !== null && q > cap) {
      q = Math.max(0, cap);
      setError(stockMessageForForm(l.item_name, cap));
    } else setError('');
    const next = withScheme({ ...l, quantity: q, price: wholesalePrice(itemOf(l.item_id), q, l.price, party) }, partyId);
    update(l.key, next);
  };

  const baseInput = (): InvoiceInput => ({
    source_estimate_id: sourceId || null,
    doc_type: docType,
    party_id: party?.id ?? null,
    party_name: party?.name ?? null,
    party_gstin: party?.gstin ?? null,
    invoice_date: date,
    is_inter_state: interState,
    price_includes_tax: inclusive,
    paid_amount: 0,
    payment_mode: mode,
    notes: notes.trim() || null,
    due_date: extra.due_date,
    terms: extra.terms,
    salesman: extra.salesman,
    template_id: extra.template_id,
    godown_id: withGodowns && godownId ? godownId : null,
    lines: counting.map(lineInput),
  });

  const afterSave = (saved: Invoice) => {
    reset();
    setGoTo(`/app/sales/${saved.id}`);
  };

  const onSave = async () => {
    if (counting.length === 0) {
      setError('Add at least one line');
      return;
    }
    setSaving(true);
    try {
      afterSave(await saveInvoice(baseInput()));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const saveOnce = async (input: () => InvoiceInput): Promise<Invoice | null> => {
    if (savedRef.current) return savedRef.current;
    try {
      const saved = await saveInvoice(input());
      savedRef.current = saved;
      return saved;
    } catch (e) {
      setError(errorText(e));
      return null;
    }
  };

  const onPay = async (splits: InvoicePaymentSplit[]) => {
    if (counting.length === 0) {
      setError('Add at least one line');
      return;
    }
    setSaving(true);
    try {
      const saved = await saveOnce(() => ({
        ...baseInput(), doc_type: 'sale', paid_amount: splits.reduce((s, p) => s + p.amount, 0),
        payment_mode: splits[0]?.mode ?? 'cash', payments: splits,
      }));
      if (!saved) return;
      const outcome = await printStep(saved);
      setPayOpen(false);
      setMode(splits[0]?.mode ?? mode);
      if (sourceId) {
        afterSave(saved);
        return;
      }
      reset();
      toasts.showSuccess('Sale completed', [saved.invoice_number, splitModesText(splits, modes), formatRupees(saved.grand_total), outcome]);
      void fetchItems();
    } finally {
      setSaving(false);
    }
  };

  const onSavePrint = async () => {
    if (counting.length === 0) {
      setError('Add at least one line');
      return;
    }
    setSaving(true);
    try {
      const saved = await saveOnce(() => {
        const b = baseInput();
        return {
          source_estimate_id: null, doc_type: b.doc_type, party_id: b.party_id, party_name: b.party_name, party_gstin: b.party_gstin,
          invoice_date: b.invoice_date, is_inter_state: b.is_inter_state, price_includes_tax: b.price_includes_tax,
          paid_amount: 0, payment_mode: b.payment_mode, notes: b.notes, lines: b.lines,
        };
      });
      if (!saved) return;
      const outcome = await printStep(saved);
      reset();
      toasts.showSuccess('Estimate saved', [saved.invoice_number, formatRupees(saved.grand_total), outcome]);
    } finally {
      setSaving(false);
    }
  };

  const creditLine = party && (party.credit_limit ?? 0) > 0
    ? `Credit limit ${formatRupees(party.credit_limit)} · Outstanding ${formatRupees(party.balance)}` : '';

  return (
    <section className="page">
      <PageHeader
        title={HEADINGS[docType]}
        actions={
          <>
            {docType === 'sale' ? (
              <Button variant="secondary" onClick={() => registry.guardAction(() => navigate('/app/sales?type=estimate'))}>Estimate</Button>
            ) : (
              <Button variant="secondary" onClick={() => registry.guardAction(() => navigate('/app/sales'))}>New sale</Button>
            )}
          </>
        }
      />
      {toasts.element}
      {error ? <div className="alert alert-danger" role="alert">{error}</div> : null}
      <div className="form-grid">
        <label className="field">
          <span className="field-label">Party</span>
          <select className="input" value={partyId} onChange={(e) => chooseParty(e.target.value)}>
            <option value="">Walk-in</option>
            {parties.map((p) => (
              <option key={p.id} value={p.id}>{p.price_mode === 'wholesale' ? `${p.name} · WS` : p.name}</option>
            ))}
          </select>
          {creditLine ? <span className="field-hint">{creditLine}</span> : null}
        </label>
        <label className="field">
          <span className="field-label">Date</span>
          <input
            className="input"
            type="date"
            value={date}
            onChange={(e) => {
              const v = e.target.value;
              if (v > todayIso()) {
                setError('Future dates are not allowed');
                setDate(todayIso());
              } else setDate(v || todayIso());
            }}
          />
        </label>
        {withGodowns && godowns.length > 0 ? (
          <label className="field">
            <span className="field-label">Godown</span>
            <select className="input" value={godownId} onChange={(e) => setGodownId(e.target.value)}>
              {godowns.map((g) => (
                <option key={g.id} value={g.id}>{g.is_default ? `${g.name} (default)` : g.name}</option>
              ))}
            </select>
          </label>
        ) : null}
        <label className="check">
          <input type="checkbox" checked={interState} onChange={(e) => setInterState(e.target.checked)} /> Inter-state (IGST)
        </label>
        <label className="check">
          <input type="checkbox" checked={inclusive} onChange={(e) => setInclusive(e.target.checked)} /> Prices include tax
        </label>
      </div>
      <label className="field">
        <span className="field-label">Add item</span>
        <select className="input" value="" onChange={(e) => void pickItem(e.target.value)}>
          <option value="">Select item…</option>
          {items.map((i) => (
            <option key={i.id} value={i.id}>{`${i.name} (${unitShort(i, units)}) — ${formatRupees(i.sale_price)}`}</option>
          ))}
        </select>
      </label>
      <table className="table table-dense form-lines">
        <thead>
          <tr><th>Item</th><th>Qty</th><th>Price</th><th>Disc %</th><th>GST %</th><th>Amount</th><th /></tr>
        </thead>
        <tbody>
          {lines.map((l, n) => {
            const cap = capOf(l);
            const net = lineNet(l);
            return (
              <tr key={l.key}>
                <td><input className="input" aria-label={`Item ${n + 1}`} value={l.item_name} onChange={(e) => update(l.key, { item_name: e.target.value })} /></td>
                <td><LineBox label={`Quantity ${n + 1}`} kind="qty" value={l.quantity} max={cap ?? undefined} onChange={(q) => changeQty(l, q)} /></td>
                <td><LineBox label={`Price ${n + 1}`} kind="money" value={l.price} onChange={(p) => update(l.key, { price: p })} /></td>
                <td><LineBox label={`Discount ${n + 1}`} kind="percent" value={l.discount_pct} onChange={(d) => update(l.key, { discount_pct: Math.min(100, d) })} /></td>
                <td>
                  <select className="input" aria-label={`GST ${n + 1}`} value={l.gst_rate} onChange={(e) => update(l.key, { gst_rate: Number(e.target.value) })}>
                    {GST_RATES.map((r) => <option key={r} value={r}>{r}%</option>)}
                  </select>
                </td>
                <td className="num">{formatRupees(net)}</td>
                <td><button type="button" className="btn btn-ghost btn-sm" aria-label={`Remove line ${n + 1}`} onClick={() => setLines((p) => p.filter((x) => x.key !== l.key))}>✕</button></td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <Button variant="secondary" size="sm" onClick={() => setLines((p) => [...p, blankLine()])}>Add line</Button>
      <label className="field">
        <span className="field-label">Notes</span>
        <textarea className="input" value={notes} onChange={(e) => setNotes(e.target.value)} />
      </label>
      <dl className="totals" aria-label="Totals">
        <dt>Taxable</dt><dd>{formatRupees(totals.taxable)}</dd>
        <dt>CGST</dt><dd>{formatRupees(totals.cgst)}</dd>
        <dt>SGST</dt><dd>{formatRupees(totals.sgst)}</dd>
        <dt>IGST</dt><dd>{formatRupees(totals.igst)}</dd>
        {totals.roundOff !== 0 ? <><dt>Round-off</dt><dd>{formatRupees(totals.roundOff)}</dd></> : null}
        <dt>Total</dt><dd className="totals-grand">{formatRupees(totals.grand)}</dd>
      </dl>
      <div className="form-actions">
        <Button onClick={() => void onSave()} loading={saving}>Save</Button>
        {docType === 'sale' ? (
          modes.length === 0 ? <span className="field-hint">No payment modes</span> : (
            <Button variant="accent" disabled={saving || totals.grand <= 0} onClick={() => setPayOpen(true)}>Pay</Button>
          )
        ) : null}
        {docType === 'estimate' ? (
          <Button variant="secondary" disabled={saving || totals.grand <= 0} onClick={() => void onSavePrint()}>Save &amp; print</Button>
        ) : null}
      </div>
      <PaymentSplitDialog open={payOpen} total={totals.grand} firstMode={mode} modes={modes} busy={saving} onClose={() => setPayOpen(false)} onFinalize={onPay} />
      <VariantPicker item={picking} onPick={(v) => picking && addLine(picking, v)} onClose={() => setPicking(null)} />
    </section>
  );
}

/** A number box of a document line: empty shows for 0, arrows step by 1. */
export function LineBox({ label, kind, value, max, onChange }: { label: string; kind: 'money' | 'qty' | 'percent'; value: number; max?: number; onChange: (v: number) => void }) {
  return <NumberInput className="input num" aria-label={label} kind={kind} max={max} value={value} onValueChange={onChange} />;
}
