import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { listPaymentModes, saveInvoice } from '../../api/billing';
import { listItemAddons, listItems, listItemVariants } from '../../api/catalogue';
import { printInvoiceSilent } from '../../api/printing';
import {
  cancelDiningOrder,
  getDiningOrder,
  getOrOpenDiningOrder,
  listFreeDiningTables,
  markDiningOrderPaid,
  moveDiningOrder,
  saveDiningOrderLines,
  sendDiningKot,
  setDiningBillDiscount,
  setDiningCustomer,
  setDiningGuestCount,
  splitDiningOrder,
  voidDiningLine,
  type DiningOrder,
  type DiningOrderLine,
  type DiningTableStatus,
} from '../../api/restaurant';
import { getUnits, listCategories } from '../../api/settings';
import type { Invoice, InvoicePaymentSplit, Item, ItemAddon, ItemCategory, ItemUnit, ItemVariant, PaymentMode } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { Button } from '../../components/Button';
import { NumberTextInput } from '../../components/Fields';
import { DishPhoto } from '../../components/DishPhoto';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { useUnsavedGuard } from '../../components/UnsavedLeave';
import { todayIso } from '../../format/dates';
import { formatRupees, unitShort } from '../../format/format';
import { roundMoney } from '../../format/money';
import { useApp } from '../../state/AppProvider';
import { hasManagerRights } from '../../state/roles';
import { PaymentSplitDialog } from '../billing/PaymentSplitDialog';
import { printStep } from '../billing/printStep';
import {
  addonsJson,
  dishChoicesHint,
  isParcel,
  lineDescription,
  lineWithTax,
  linesToStore,
  liveLines,
  mergeKey,
  tempLineId,
  ticketTotals,
  type ChosenAddon,
  type PaidOutcome,
} from './restaurantRules';

type Ask = { message: string; yes: () => void; no?: () => void };
interface Customize {
  dish: Item;
  variants: ItemVariant[];
  addons: ItemAddon[];
  variantId: string | null;
  picked: string[];
}


/** The order ticket of a table or a parcel. */
export default function OrderScreen() {
  const { orderId, tableId } = useParams();
  const navigate = useNavigate();
  const app = useApp();
  const manager = hasManagerRights(app.shopSession, app.installRole);
  const toasts = useToasts();

  const [order, setOrder] = useState<DiningOrder | null>(null);
  const [lines, setLines] = useState<DiningOrderLine[]>([]);
  const [changed, setChanged] = useState(false);
  const [dishes, setDishes] = useState<Item[]>([]);
  const [categories, setCategories] = useState<ItemCategory[]>([]);
  const [units, setUnits] = useState<ItemUnit[]>([]);
  const [modes, setModes] = useState<PaymentMode[]>([]);
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState('all');
  const [veg, setVeg] = useState<'all' | 'veg' | 'nonveg'>('all');
  const [discountText, setDiscountText] = useState('0');
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [busy, setBusy] = useState(false);
  const [optionsLoading, setOptionsLoading] = useState(false);
  const [error, setError] = useState('');
  const [customize, setCustomize] = useState<Customize | null>(null);
  const [customizeError, setCustomizeError] = useState('');
  const [moveTables, setMoveTables] = useState<DiningTableStatus[] | null>(null);
  const [splitMode, setSplitMode] = useState(false);
  const [picks, setPicks] = useState<string[]>([]);
  const [payOpen, setPayOpen] = useState(false);
  const [ask, setAsk] = useState<Ask | null>(null);
  // A sale saved for this order whose marking as paid did not finish: a retry only marks it.
  const savedSale = useRef<{ orderId: string; invoice: Invoice } | null>(null);

  // The parcel customer's fields: what they show, and what they last took
  // from the back end. A field typed into since then keeps its text when an
  // answer comes back, so a late answer never wipes what was just typed.
  const typed = useRef({ name: '', phone: '' });
  const stored = useRef({ name: '', phone: '' });
  const takenOrderId = useRef<string | null>(null);
  const showCustomer = useCallback((shown: { name: string; phone: string }) => {
    typed.current = shown;
    setName(shown.name);
    setPhone(shown.phone);
  }, []);
  const typeName = (text: string) => showCustomer({ ...typed.current, name: text });
  const typePhone = (text: string) => showCustomer({ ...typed.current, phone: text });

  const take = useCallback((o: DiningOrder) => {
    setOrder(o);
    setLines(o.lines);
    setChanged(false);
    setDiscountText(String(o.bill_discount ?? 0));
    const next = { name: o.customer_name ?? '', phone: o.customer_phone ?? '' };
    const sameOrder = takenOrderId.current === o.id;
    takenOrderId.current = o.id;
    const keep = (k: 'name' | 'phone') => sameOrder && typed.current[k] !== stored.current[k];
    stored.current = next;
    showCustomer({ name: keep('name') ? typed.current.name : next.name, phone: keep('phone') ? typed.current.phone : next.phone });
  }, [showCustomer]);

  useEffect(() => {
    let live = true;
    setError('');
    const load = async () => {
      try {
        if (!orderId && tableId) {
          const o = await getOrOpenDiningOrder(tableId);
          if (live) navigate(`/app/restaurant/ticket/${o.id}`, { replace: true });
          return;
        }
        if (!orderId) return;
        const o = await getDiningOrder(orderId);
        if (!live) return;
        take(o);
        const [its, cats, us, ms] = await Promise.all([listItems(null, 'dish'), listCategories(), getUnits(), listPaymentModes(false)]);
        if (!live) return;
        setDishes(its.filter((i) => i.is_active !== false));
        setCategories(cats);
        setUnits(us);
        setModes(ms);
      } catch (e) {
        if (live) setError(errorText(e));
      }
    };
    void load();
    return () => {
      live = false;
    };
  }, [orderId, tableId, navigate, take]);

  // Which dishes open a choice when tapped, for a hint on their tiles.
  const [choiceHints, setChoiceHints] = useState<Record<string, string>>({});
  useEffect(() => {
    let live = true;
    void Promise.all(dishes.map(async (d) => {
      const [vs, as] = await Promise.all([listItemVariants(d.id), listItemAddons(d.id)]);
      return [d.id, dishChoicesHint(vs.filter((v) => v.is_active), as.filter((a) => a.is_active))] as const;
    })).then((pairs) => {
      if (!live) return;
      const hints: Record<string, string> = {};
      for (const [id, hint] of pairs) if (hint) hints[id] = hint;
      setChoiceHints(hints);
    }, () => undefined);
    return () => {
      live = false;
    };
  }, [dishes]);

  const paid = !!order && (!!order.invoice_id || order.status === 'paid');
  const parcel = !!order && isParcel(order.order_type);
  const live = liveLines(lines);
  const totals = useMemo(() => ticketTotals(lines, order?.bill_discount ?? 0), [lines, order?.bill_discount]);
  // A finished action leaves through this, after the guard has stood down.
  const [leaveTo, setLeaveTo] = useState<{ path: string; replace: boolean; state?: unknown } | null>(null);
  useUnsavedGuard(!paid && (changed || payOpen), { disabled: leaveTo !== null });
  useEffect(() => {
    if (!leaveTo) return;
    setLeaveTo(null);
    navigate(leaveTo.path, { replace: leaveTo.replace, state: leaveTo.state });
  }, [leaveTo, navigate]);

  const run = async (work: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    setError('');
    try {
      await work();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  /** Stores the given lines; a failure keeps the changed flag so the next action stores first. */
  const store = async (next: DiningOrderLine[]) => {
    if (!order || paid) return;
    setLines(next);
    setChanged(true);
    try {
      take(await saveDiningOrderLines(order.id, linesToStore(next), null));
    } catch (e) {
      setError(errorText(e));
    }
  };
  /** Stores changed lines before an action; answers the lines as stored. */
  const storeFirst = async (): Promise<DiningOrderLine[]> => {
    if (!changed || !order) return lines;
    const o = await saveDiningOrderLines(order.id, linesToStore(lines), null);
    take(o);
    return o.lines;
  };

  const shown = useMemo(() => {
    const s = search.trim().toLowerCase();
    return dishes.filter((d) => {
      if (category !== 'all' && d.category_id !== category) return false;
      const isVeg = (d.is_veg ?? 1) === 1;
      if (veg === 'veg' && !isVeg) return false;
      if (veg === 'nonveg' && isVeg) return false;
      return d.name.toLowerCase().includes(s);
    });
  }, [dishes, search, category, veg]);

  const addDish = (dish: Item, variant: ItemVariant | null, addons: ChosenAddon[]) => {
    const price = roundMoney((variant ? variant.price : dish.sale_price) + addons.reduce((s, a) => s + a.price, 0));
    const candidate = { item_id: dish.id, variant_id: variant?.id ?? null, addons_json: addonsJson(addons) };
    const key = mergeKey(candidate);
    const same = lines.find((l) => !l.voided && !l.kot_sent && mergeKey(l) === key);
    const next = same
      ? lines.map((l) => (l === same ? { ...l, quantity: l.quantity + 1 } : l))
      : [
          ...lines,
          {
            id: tempLineId(),
            ...candidate,
            item_name: dish.name,
            variant_name: variant?.name ?? null,
            quantity: 1,
            unit: unitShort(dish, units) || 'PCS',
            price,
            gst_rate: dish.gst_rate,
            kot_sent: false,
            voided: false,
            sort_order: lines.length,
          },
        ];
    void store(next);
  };

  const tapDish = async (dish: Item) => {
    if (busy || optionsLoading || paid) return;
    setOptionsLoading(true);
    try {
      const [vs, as] = await Promise.all([listItemVariants(dish.id), listItemAddons(dish.id)]);
      const variants = vs.filter((v) => v.is_active);
      const addons = as.filter((a) => a.is_active);
      if (variants.length === 0 && addons.length === 0) addDish(dish, null, []);
      else {
        setCustomizeError('');
        setCustomize({ dish, variants, addons, variantId: variants.length === 1 ? variants[0].id : null, picked: [] });
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setOptionsLoading(false);
    }
  };

  const addCustomized = () => {
    if (!customize) return;
    const variant = customize.variants.find((v) => v.id === customize.variantId) ?? null;
    if (customize.variants.length > 0 && !variant) {
      setCustomizeError('Pick a variant');
      return;
    }
    const addons = customize.addons.filter((a) => customize.picked.includes(a.id)).map((a) => ({ id: a.id, name: a.name, price: a.price }));
    setCustomize(null);
    addDish(customize.dish, variant, addons);
  };

  const changeQty = (line: DiningOrderLine, delta: number) => {
    const q = line.quantity + delta;
    void store(q <= 0 ? lines.filter((l) => l !== line) : lines.map((l) => (l === line ? { ...l, quantity: q } : l)));
  };

  const removeLine = (line: DiningOrderLine) => {
    if (line.kot_sent && !manager) {
      setError('Only a manager can void kitchen items');
      return;
    }
    const description = lineDescription(line);
    setAsk({
      message: `Void ${description}?`,
      yes: () => {
        if (line.id.startsWith('tmp-')) {
          void store(lines.filter((l) => l !== line));
          return;
        }
        void run(async () => {
          await storeFirst();
          take(await voidDiningLine(line.id));
          toasts.showSuccess('Line voided', line.kot_sent ? [description, 'Void KOT sent to printer if configured'] : [description]);
        });
      },
    });
  };

  const sendKot = (skipPrint: boolean | null) =>
    run(async () => {
      if (!order) return;
      const stored = await storeFirst();
      try {
        const res = await sendDiningKot(order.id, skipPrint ?? undefined);
        const unsentIds = new Set(stored.filter((l) => !l.voided && !l.kot_sent).map((l) => l.id));
        take(res.order);
        const sent = res.order.lines.filter((l) => !l.voided && l.kot_sent && unsentIds.has(l.id));
        toasts.showSuccess(res.printed ? 'KOT printed' : 'KOT sent', [res.message, ...sent.map((l) => `${l.quantity} × ${lineDescription(l)}`)].filter(Boolean));
      } catch (e) {
        if (skipPrint) throw e;
        const text = errorText(e);
        setAsk({ message: `${text}\n\nMark as sent without printing?`, yes: () => void sendKot(true), no: () => setError(text) });
      }
    });

  const applyDiscount = () => {
    if (!order) return;
    const n = Number(discountText);
    const amount = Math.max(0, Number.isFinite(n) ? n : 0);
    if (amount === order.bill_discount) return;
    void run(async () => {
      try {
        take(await setDiningBillDiscount(order.id, amount));
      } catch (e) {
        setDiscountText(String(order.bill_discount));
        throw e;
      }
    });
  };

  // A field left while another command runs is sent once that one is done.
  const customerPending = useRef(false);
  const applyCustomer = () => {
    if (!order) return;
    const n = typed.current.name.trim();
    const p = typed.current.phone.trim();
    if (n === (order.customer_name ?? '').trim() && p === (order.customer_phone ?? '').trim()) return;
    if (busy) {
      customerPending.current = true;
      return;
    }
    void run(async () => {
      try {
        take(await setDiningCustomer(order.id, n || null, p || null));
      } catch (e) {
        showCustomer({ name: order.customer_name ?? '', phone: order.customer_phone ?? '' });
        throw e;
      }
    });
  };
  useEffect(() => {
    if (busy || !customerPending.current) return;
    customerPending.current = false;
    applyCustomer();
  });

  const cancelOrder = () => {
    if (!order) return;
    const sent = live.some((l) => l.kot_sent);
    if (sent && !manager) {
      setError('Only a manager can cancel after KOT is sent');
      return;
    }
    const kind = order.order_type === 'dine_in' || order.table_id ? 'table order' : 'order';
    const go = () =>
      void run(async () => {
        await cancelDiningOrder(order.id, sent);
        setLeaveTo({ path: '/app/restaurant', replace: false });
      });
    if (live.length === 0) go();
    else setAsk({ message: sent ? `Kitchen already has items. Force cancel this ${kind}?` : `Cancel this ${kind}?`, yes: go });
  };

  const openMove = () =>
    run(async () => {
      if (!order) return;
      setMoveTables(await listFreeDiningTables(null, order.table_id));
    });
  const moveTo = (t: DiningTableStatus) =>
    run(async () => {
      if (!order) return;
      take(await moveDiningOrder(order.id, t.id));
      setMoveTables(null);
      toasts.showSuccess('Moved', ['Order moved to the new table']);
    });

  const doSplit = () =>
    run(async () => {
      if (!order || picks.length === 0) return;
      await storeFirst();
      const fresh = await splitDiningOrder(order.id, picks);
      const n = picks.length;
      setSplitMode(false);
      setPicks([]);
      toasts.showSuccess('Split check', [`New check with ${n} item(s)`]);
      setLeaveTo({ path: `/app/restaurant/ticket/${fresh.id}`, replace: true });
    });

  const finalize = async (splits: InvoicePaymentSplit[]) => {
    if (!order) return;
    setError('');
    try {
      await storeFirst();
      const n = name.trim();
      const p = phone.trim();
      if (n !== (order.customer_name ?? '').trim() || p !== (order.customer_phone ?? '').trim()) {
        take(await setDiningCustomer(order.id, n || null, p || null));
      }
      let invoice = savedSale.current?.orderId === order.id ? savedSale.current.invoice : null;
      if (!invoice) {
        const party = n || order.table_name;
        invoice = await saveInvoice({
          doc_type: 'sale',
          invoice_date: todayIso(),
          is_inter_state: false,
          paid_amount: splits.reduce((s, x) => s + x.amount, 0),
          payment_mode: splits[0]?.mode ?? 'cash',
          payments: splits,
          bill_discount_amount: totals.discount,
          party_name: party,
          notes: p ? `${party} · ${p}` : party,
          lines: live.map((l) => ({
            item_id: l.item_id,
            item_name: lineDescription(l),
            hsn_sac: null,
            quantity: l.quantity,
            unit: l.unit || 'PCS',
            price: l.price,
            gst_rate: l.gst_rate,
            cost_price: 0,
            discount_pct: 0,
          })),
        });
        savedSale.current = { orderId: order.id, invoice };
      }
      await markDiningOrderPaid(order.id, invoice.id);
      savedSale.current = null;
      const outcome = await printStep({ ...invoice, doc_type: 'sale' });
      setPayOpen(false);
      setSplitMode(false);
      // The floor screen shows the outcome: this page's toasts end with it.
      const paid: PaidOutcome = { invoiceNumber: invoice.invoice_number, outcome };
      setLeaveTo({ path: '/app/restaurant', replace: true, state: { paid } });
    } catch (e) {
      setError(errorText(e));
    }
  };

  const reprint = () =>
    run(async () => {
      if (!order?.invoice_id) return;
      const res = await printInvoiceSilent(order.invoice_id);
      toasts.showSuccess(res.printed ? 'Reprinted' : 'Print', [res.message]);
    });

  const unsent = live.some((l) => !l.kot_sent);
  const subtitle = !order ? '' : paid ? 'Paid — reprint if needed' : parcel ? 'Parcel' : `Dine-in · ${order.guest_count} guests`;

  return (
    <section className="page page-fill restaurant-order">
      <PageHeader
        title={order?.table_name ?? 'Order'}
        subtitle={subtitle}
        actions={
          <>
            <Button variant="secondary" onClick={() => navigate('/app/restaurant')}>Floor</Button>
            {manager && order && !paid && !parcel ? <Button variant="secondary" disabled={busy} onClick={() => void openMove()}>Move</Button> : null}
            {manager && order && !paid && live.length > 1 ? (
              <Button variant="secondary" disabled={busy} onClick={() => { setSplitMode((s) => !s); setPicks([]); }}>{splitMode ? 'Cancel split' : 'Split'}</Button>
            ) : null}
            {paid && order?.invoice_id ? (
              <Button variant="secondary" disabled={busy} onClick={() => void reprint()}>Reprint</Button>
            ) : order && !paid ? (
              <Button variant="danger" disabled={busy} onClick={cancelOrder}>{parcel ? 'Cancel order' : 'Clear table'}</Button>
            ) : null}
          </>
        }
      />
      {toasts.element}
      {error ? <div className="alert alert-danger" role="alert">{error}</div> : null}
      <div className="order-grid">
        <div className="order-menu">
          <div className="order-cats" role="tablist" aria-label="Categories">
            {[{ id: 'all', name: 'All' }, ...categories].map((c) => (
              <button key={c.id} type="button" role="tab" aria-selected={category === c.id} className={category === c.id ? 'chip is-on' : 'chip'} onClick={() => setCategory(c.id)}>{c.name}</button>
            ))}
          </div>
          <input className="input" aria-label="Search dishes" placeholder="Search dishes…" value={search} onChange={(e) => setSearch(e.target.value)} />
          <div className="order-veg">
            {([['all', 'All'], ['veg', 'Veg'], ['nonveg', 'Non-veg']] as const).map(([k, label]) => (
              <button key={k} type="button" aria-pressed={veg === k} className={veg === k ? 'chip is-on' : 'chip'} onClick={() => setVeg(k)}>{label}</button>
            ))}
          </div>
          {shown.length === 0 ? <p className="empty">No dishes here — add them under Menu.</p> : null}
          <ul className="dish-grid" aria-label="Dishes">
            {shown.map((d) => (
              <li key={d.id}>
                <button type="button" className="dish-tile" disabled={busy || optionsLoading || paid} onClick={() => void tapDish(d)}>
                  {d.image_path ? <DishPhoto src={d.image_path} className="dish-tile-photo" /> : null}
                  <span className={(d.is_veg ?? 1) === 1 ? 'veg-mark veg' : 'veg-mark nonveg'} aria-hidden="true" />
                  <span className="dish-name">{d.name}</span>
                  <span className="dish-price">{formatRupees(d.sale_price)}</span>
                  {choiceHints[d.id] ? <span className="dish-choices">{choiceHints[d.id]}</span> : null}
                </button>
              </li>
            ))}
          </ul>
        </div>
        <div className="order-ticket">
          <h2>Ticket</h2>
          {order && !paid && !parcel ? (
            <div className="order-guests">
              <span>Guests</span>
              <Button size="sm" variant="secondary" aria-label="Fewer guests" disabled={busy || order.guest_count <= 0} onClick={() => void run(async () => take(await setDiningGuestCount(order.id, Math.max(0, order.guest_count - 1))))}>−</Button>
              <strong>{order.guest_count}</strong>
              <Button size="sm" variant="secondary" aria-label="More guests" disabled={busy} onClick={() => void run(async () => take(await setDiningGuestCount(order.id, order.guest_count + 1)))}>+</Button>
            </div>
          ) : null}
          {order && !paid && parcel ? (
            <div className="order-customer">
              <label className="field"><span className="field-label">Customer name</span>
                <input className="input" placeholder="Name (optional)" value={name} onChange={(e) => typeName(e.target.value)} onBlur={applyCustomer} /></label>
              <label className="field"><span className="field-label">Phone</span>
                <input className="input" placeholder="Phone (optional)" value={phone} onChange={(e) => typePhone(e.target.value)} onBlur={applyCustomer} /></label>
            </div>
          ) : null}
          {lines.length === 0 ? <p className="empty">Tap a dish to add</p> : null}
          <ul className="ticket-lines" aria-label="Ticket">
            {lines.map((l) => {
              const stored = !l.id.startsWith('tmp-');
              const editable = !l.kot_sent && !l.voided && !splitMode && !paid;
              return (
                <li key={l.id} className={l.voided ? 'ticket-line is-void' : 'ticket-line'}>
                  {splitMode && stored && !l.voided ? (
                    <label className="ticket-split">
                      <input type="checkbox" checked={picks.includes(l.id)} onChange={(e) => setPicks((p) => (e.target.checked ? [...p, l.id] : p.filter((x) => x !== l.id)))} />
                      Split
                    </label>
                  ) : null}
                  <span className="ticket-name">{lineDescription(l)}</span>
                  {l.kot_sent ? <span className="badge">KOT</span> : null}
                  {l.voided ? <span className="badge badge-danger">VOID</span> : null}
                  <span className="ticket-qty">
                    {editable ? <button type="button" className="btn btn-secondary btn-sm" aria-label={`Less ${l.item_name}`} disabled={busy} onClick={() => changeQty(l, -1)}>−</button> : null}
                    <span aria-label={`Quantity ${l.item_name}`}>{l.quantity}</span>
                    {editable ? <button type="button" className="btn btn-secondary btn-sm" aria-label={`More ${l.item_name}`} disabled={busy} onClick={() => changeQty(l, 1)}>+</button> : null}
                  </span>
                  <span className="ticket-amount">{formatRupees(lineWithTax(l))}</span>
                  {!l.voided && !splitMode && !paid ? (
                    <button type="button" className="btn btn-ghost btn-sm" title="Remove item" aria-label={`Remove ${l.item_name}`} disabled={busy} onClick={() => removeLine(l)}>×</button>
                  ) : null}
                </li>
              );
            })}
          </ul>
          <p className="ticket-count">{`${totals.quantity} in cart`}</p>
          <label className="field">
            <span className="field-label">Bill discount ₹</span>
            <NumberTextInput className="input" kind="money" aria-label="Bill discount ₹" disabled={!manager || paid || busy} value={discountText} onTextChange={setDiscountText} onBlur={applyDiscount} />
          </label>
          <dl className="totals" aria-label="Totals">
            <dt>Item total</dt><dd>{formatRupees(totals.itemTotal)}</dd>
            <dt>Tax</dt><dd>{formatRupees(totals.taxAfterDiscount)}</dd>
            <dt>Discount</dt><dd>{formatRupees(totals.discount)}</dd>
            {totals.roundOff !== 0 ? <><dt>Round-off</dt><dd>{formatRupees(totals.roundOff)}</dd></> : null}
            <dt>Bill amount</dt><dd className="totals-grand">{formatRupees(totals.billAmount)}</dd>
          </dl>
          {splitMode ? (
            <Button disabled={busy || picks.length === 0} onClick={() => void doSplit()}>{`Split ${picks.length} to new check`}</Button>
          ) : (
            <div className="ticket-actions">
              <Button variant="secondary" disabled={busy || paid || !unsent} onClick={() => void sendKot(null)}>Send KOT</Button>
              <Button variant="accent" disabled={busy || paid || live.length === 0} onClick={() => setPayOpen(true)}>Pay</Button>
            </div>
          )}
        </div>
      </div>
      <PaymentSplitDialog
        open={payOpen}
        total={totals.billAmount}
        firstMode={modes[0]?.code ?? 'cash'}
        modes={modes}
        onClose={() => setPayOpen(false)}
        onFinalize={finalize}
      />
      <Modal
        open={customize !== null}
        title={customize?.dish.name ?? ''}
        onClose={() => setCustomize(null)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setCustomize(null)}>Cancel</Button>
            <Button onClick={addCustomized}>Add</Button>
          </>
        }
      >
        {customizeError ? <div className="alert alert-danger" role="alert">{customizeError}</div> : null}
        {customize && customize.variants.length > 0 ? (
          <fieldset className="choice-group">
            <legend>Variant</legend>
            {customize.variants.map((v) => (
              <label key={v.id} className="check">
                <input type="radio" name="variant" checked={customize.variantId === v.id} onChange={() => setCustomize({ ...customize, variantId: v.id })} />
                {`${v.name} — ${formatRupees(v.price)}`}
              </label>
            ))}
          </fieldset>
        ) : null}
        {customize && customize.addons.length > 0 ? (
          <fieldset className="choice-group">
            <legend>Add-ons</legend>
            {customize.addons.map((a) => (
              <label key={a.id} className="check">
                <input
                  type="checkbox"
                  checked={customize.picked.includes(a.id)}
                  onChange={(e) => setCustomize({ ...customize, picked: e.target.checked ? [...customize.picked, a.id] : customize.picked.filter((x) => x !== a.id) })}
                />
                {`${a.name} — ${formatRupees(a.price)}`}
              </label>
            ))}
          </fieldset>
        ) : null}
      </Modal>
      <Modal open={moveTables !== null} title="Move to table" onClose={() => setMoveTables(null)}>
        {moveTables?.length === 0 ? <p>No free tables right now.</p> : null}
        {moveTables?.map((t) => (
          <Button key={t.id} variant="secondary" disabled={busy} onClick={() => void moveTo(t)}>{t.name}</Button>
        ))}
      </Modal>
      <Modal
        open={ask !== null}
        title="Please confirm"
        onClose={() => { const a = ask; setAsk(null); a?.no?.(); }}
        footer={
          <>
            <Button variant="secondary" onClick={() => { const a = ask; setAsk(null); a?.no?.(); }}>No</Button>
            <Button variant="danger" onClick={() => { const a = ask; setAsk(null); a?.yes(); }}>Yes</Button>
          </>
        }
      >
        <p className="pre-line">{ask?.message}</p>
      </Modal>
    </section>
  );
}
