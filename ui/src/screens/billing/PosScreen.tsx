import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { saveInvoice, listPaymentModes } from '../../api/billing';
import { findItemByBarcode, listItems, listItemVariants, lookupBarcode } from '../../api/catalogue';
import { getUnits } from '../../api/settings';
import type { Invoice, InvoiceInput, InvoicePaymentSplit, Item, ItemUnit, ItemVariant, PaymentMode } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { Button } from '../../components/Button';
import { NumberInput } from '../../components/Fields';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { useUnsavedGuard } from '../../components/UnsavedLeave';
import { todayIso } from '../../format/dates';
import { formatRupees, unitShort } from '../../format/format';
import { useApp } from '../../state/AppProvider';
import { businessTypeOrRetail } from '../../state/businessType';
import { defaultCoupons, loadCoupons, type PosCoupon } from '../../state/coupons';
import { isLowStock, lineKey, lineName, splitModesText, startingPrice, stockCap, wholesalePrice } from './billingRules';
import { PaymentSplitDialog } from './PaymentSplitDialog';
import { cartTotals, lineAmounts, percentText, posOnlyMessage, pressBillCoupon, pressOffer, promoBadge, type CartLine } from './posRules';
import { printFailed, printStep } from './printStep';
import { VariantPicker } from './VariantPicker';

/** The counter: scan or tap items into a cart, apply offers, take payment, print. */
export default function PosScreen() {
  const app = useApp();
  const clothing = businessTypeOrRetail(app.profile?.business_type) === 'clothing';
  // the cart's totals and Pay stand in the corner where toasts would go
  const toasts = useToasts('top');

  const [items, setItems] = useState<Item[]>([]);
  const [modes, setModes] = useState<PaymentMode[]>([]);
  const [coupons, setCoupons] = useState<PosCoupon[]>(() => defaultCoupons.map((c) => ({ ...c })));
  const [units, setUnits] = useState<ItemUnit[]>([]);
  const [cart, setCart] = useState<CartLine[]>([]);
  const [billPct, setBillPct] = useState(0);
  const [billAmount, setBillAmount] = useState(0);
  const [couponId, setCouponId] = useState<string | null>(null);
  const [notes, setNotes] = useState('');
  const [firstMode, setFirstMode] = useState('cash');
  const [error, setError] = useState('');
  const [filter, setFilter] = useState('');
  const [scan, setScan] = useState('');
  const [payOpen, setPayOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [picking, setPicking] = useState<Item | null>(null);
  const [lastSale, setLastSale] = useState<{ invoice: Invoice; failed: boolean } | null>(null);
  const variantsOf = useRef(new Map<string, ItemVariant[]>());
  const scanRef = useRef<HTMLInputElement>(null);
  // A sale saved whose follow-up did not finish: never saved again.
  const savedRef = useRef<Invoice | null>(null);

  const focusScan = () => scanRef.current?.focus();

  const fetchItems = useCallback(() => {
    listItems(null, null).then(setItems, (e) => setError(errorText(e)));
  }, []);

  useEffect(() => {
    let live = true;
    Promise.all([listItems(null, null), listPaymentModes(true), loadCoupons(), getUnits()]).then(
      ([its, ms, cs, us]) => {
        if (!live) return;
        setItems(its);
        setModes(ms);
        setCoupons(cs);
        setUnits(us);
        setFirstMode(ms[0]?.code ?? 'cash');
      },
      (e) => live && setError(errorText(e)),
    );
    const onVisible = () => {
      if (document.visibilityState === 'visible') fetchItems();
    };
    window.addEventListener('focus', fetchItems);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      live = false;
      window.removeEventListener('focus', fetchItems);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [fetchItems]);

  const totals = useMemo(() => cartTotals(cart, billPct, billAmount), [cart, billPct, billAmount]);
  const dirty = cart.length > 0 || billPct > 0 || billAmount > 0 || notes.trim() !== '' || payOpen;
  useUnsavedGuard(dirty, { message: "Your POS cart is not saved yet. Leave and you'll lose this bill." });

  const itemOf = (id: string) => items.find((i) => i.id === id);
  const reprice = (line: CartLine) => (qty: number, price: number) => wholesalePrice(itemOf(line.item_id), qty, price, null);
  const capOfLine = (line: CartLine): number | null => {
    const item = itemOf(line.item_id);
    if (!item) return null;
    const variant = line.variant_id ? variantsOf.current.get(item.id)?.find((v) => v.id === line.variant_id) : null;
    return stockCap(item, line.variant_id ? variant ?? { stock_qty: 0 } : null);
  };

  const addLine = (item: Item, variant: ItemVariant | null) => {
    const name = lineName(item.name, variant?.name);
    const cap = stockCap(item, variant);
    if (cap !== null && cap <= 0) {
      setError(`${name} is out of stock`);
      return;
    }
    const key = lineKey(item.id, variant?.id);
    setCart((prev) => {
      const existing = prev.find((l) => l.key === key);
      const nextQty = (existing?.quantity ?? 0) + 1;
      if (cap !== null && nextQty > cap) {
        setError(posOnlyMessage(cap, name));
        return prev;
      }
      setError('');
      if (existing) {
        return prev.map((l) =>
          l.key === key ? { ...l, quantity: nextQty, promo_bumped_qty: false, price: wholesalePrice(item, nextQty, l.price, null) } : l,
        );
      }
      const line: CartLine = {
        key,
        item_id: item.id,
        variant_id: variant?.id ?? null,
        variant_name: variant?.name ?? null,
        item_name: name,
        hsn_sac: item.hsn_sac,
        gst_rate: item.gst_rate,
        cost_price: item.purchase_price,
        unit: unitShort(item, units),
        quantity: 1,
        price: wholesalePrice(item, 1, startingPrice(item, variant), null),
        discount_pct: 0,
        line_promo: null,
        promo_bumped_qty: false,
      };
      return [...prev, line];
    });
  };

  const addItem = async (item: Item) => {
    if (!clothing) {
      addLine(item, null);
      return;
    }
    let variants = variantsOf.current.get(item.id);
    if (!variants) {
      try {
        variants = (await listItemVariants(item.id)).filter((v) => v.is_active);
      } catch (e) {
        setError(errorText(e));
        return;
      }
      variantsOf.current.set(item.id, variants);
    }
    if (variants.length === 0) addLine(item, null);
    else if (variants.length === 1) addLine(item, variants[0]!);
    else setPicking(item);
  };

  const submitScan = async () => {
    const code = scan.trim();
    if (code === '') return;
    // Emptied at once, so the next scan can start while this one is looked up.
    setScan('');
    try {
      if (clothing) {
        const found = await lookupBarcode(code);
        if (found.existing && found.existing_variant) {
          const known = variantsOf.current.get(found.existing.id);
          if (!known) variantsOf.current.set(found.existing.id, [found.existing_variant]);
          else if (!known.some((v) => v.id === found.existing_variant!.id)) known.push(found.existing_variant);
          addLine(found.existing, found.existing_variant);
        } else if (found.existing) await addItem(found.existing);
        else setError(`No item for barcode ${code}`);
      } else {
        const item = await findItemByBarcode(code);
        if (item) addLine(item, null);
        else setError(`No item for barcode ${code}`);
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      focusScan();
    }
  };

  const setQuantity = (line: CartLine, value: number) => {
    // Up to three decimal places; the − button stops at what is left above 0.
    if (!Number.isFinite(value) || value <= 0) return;
    const q = Math.round(value * 1000) / 1000;
    if (q === line.quantity) return;
    const cap = capOfLine(line);
    if (q > line.quantity && cap !== null && q > cap) {
      setError(posOnlyMessage(cap, line.item_name));
      return;
    }
    setError('');
    setCart((prev) =>
      prev.map((l) => (l.key === line.key ? { ...l, quantity: q, promo_bumped_qty: false, price: reprice(l)(q, l.price) } : l)),
    );
  };

  const onOffer = (line: CartLine, coupon: PosCoupon) => {
    const res = pressOffer(line, coupon, capOfLine(line), reprice(line));
    if ('error' in res) {
      setError(res.error);
      return;
    }
    setError('');
    setCart((prev) => prev.map((l) => (l.key === line.key ? res.line : l)));
  };

  const onBillCoupon = (coupon: PosCoupon) => {
    const next = pressBillCoupon({ couponId, pct: billPct, amount: billAmount }, coupon);
    setCouponId(next.couponId);
    setBillPct(next.pct);
    setBillAmount(next.amount);
  };

  const saleInput = (splits: InvoicePaymentSplit[]): InvoiceInput => ({
    doc_type: 'sale',
    invoice_date: todayIso(),
    is_inter_state: false,
    paid_amount: splits.reduce((s, p) => s + p.amount, 0),
    payment_mode: splits[0]?.mode ?? 'cash',
    payments: splits,
    bill_discount_amount: totals.billDiscount,
    notes: notes.trim() || null,
    lines: cart.map((l) => ({
      item_id: l.item_id,
      item_name: l.item_name,
      hsn_sac: l.hsn_sac,
      quantity: l.quantity,
      unit: l.unit || 'PCS',
      price: l.price,
      gst_rate: l.gst_rate,
      cost_price: l.cost_price,
      discount_pct: lineAmounts(l).pct,
      variant_id: l.variant_id,
      variant_name: l.variant_name,
    })),
  });

  const finalize = async (splits: InvoicePaymentSplit[]) => {
    if (saving) return;
    setSaving(true);
    try {
      let saved = savedRef.current;
      if (!saved) {
        try {
          saved = await saveInvoice(saleInput(splits));
        } catch (e) {
          setError(errorText(e));
          return;
        }
        savedRef.current = saved;
      }
      const outcome = await printStep(saved);
      savedRef.current = null;
      setCart([]);
      setBillPct(0);
      setBillAmount(0);
      setCouponId(null);
      setNotes('');
      setFirstMode(splits[0]?.mode ?? firstMode);
      setPayOpen(false);
      setLastSale({ invoice: saved, failed: printFailed(outcome) });
      // The saved document's figures, never the page's own.
      toasts.showSuccess('Sale completed', [
        saved.invoice_number,
        splitModesText(splits, modes),
        formatRupees(saved.grand_total),
        outcome,
      ]);
      fetchItems();
      focusScan();
    } finally {
      setSaving(false);
    }
  };

  const retryPrint = async () => {
    if (!lastSale) return;
    const outcome = await printStep(lastSale.invoice);
    setLastSale({ invoice: lastSale.invoice, failed: printFailed(outcome) });
    if (printFailed(outcome)) setError(outcome);
    else toasts.showSuccess(lastSale.invoice.invoice_number, [outcome]);
  };

  const shown = useMemo(() => {
    const f = filter.trim().toLowerCase();
    const list = f === '' ? items : items.filter((i) => i.name.toLowerCase().includes(f) || (i.barcode ?? '').toLowerCase().includes(f));
    return list.slice(0, 80);
  }, [items, filter]);

  const bxgy = coupons.filter((c) => c.kind === 'bxgy');
  const billCoupons = coupons.filter((c) => c.kind !== 'bxgy');

  return (
    <section className="page page-fill pos">
      <PageHeader title="POS" subtitle="Scan barcode or tap items" />
      {toasts.element}
      {error ? (
        <div className="alert alert-danger pos-error" role="alert">
          <span>{error}</span>
          <button type="button" className="link-button" aria-label="Dismiss" onClick={() => setError('')}>✕</button>
        </div>
      ) : null}
      {lastSale?.failed ? (
        <div className="alert alert-info" role="status">
          <span>{`${lastSale.invoice.invoice_number} is saved; its print did not finish.`}</span>{' '}
          <Button size="sm" variant="secondary" onClick={() => void retryPrint()}>Retry print</Button>
        </div>
      ) : null}
      <div className="pos-grid">
        <div className="pos-left">
          <form
            className="pos-scan"
            onSubmit={(e) => {
              e.preventDefault();
              void submitScan();
            }}
          >
            <input
              ref={scanRef}
              className="input"
              aria-label="Barcode"
              placeholder="Scan / type barcode and press Enter"
              autoFocus
              value={scan}
              onChange={(e) => setScan(e.target.value)}
            />
            <Button type="submit">Add</Button>
          </form>
          <input className="input" aria-label="Filter items" placeholder="Filter items…" value={filter} onChange={(e) => setFilter(e.target.value)} />
          <ul className="pos-items" aria-label="Items">
            {shown.map((i) => {
              const cap = stockCap(i);
              const out = cap !== null && cap <= 0;
              const tier = i.wholesale_price > 0 && i.wholesale_min_qty > 0 ? ` · WS ${formatRupees(i.wholesale_price)} ≥${i.wholesale_min_qty}` : '';
              return (
                <li key={i.id}>
                  <button
                    type="button"
                    className="pos-item"
                    disabled={out}
                    onClick={() => {
                      void addItem(i);
                      focusScan();
                    }}
                  >
                    <span className="pos-item-name">{i.name}</span>
                    <span className="pos-item-line">
                      {`${formatRupees(i.sale_price)}${tier} · stk ${i.stock_qty}${isLowStock(i) ? ' · low' : ''}${out ? ' · out' : ''}`}
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
        <div className="pos-right">
          <h2 className="pos-cart-title">{`Cart (${totals.quantity})`}</h2>
          {cart.length === 0 ? <p className="pos-empty">Scan a barcode to start</p> : null}
          <ul className="pos-cart" aria-label="Cart">
            {cart.map((l) => {
              const a = lineAmounts(l);
              return (
                <li key={l.key} className="pos-line">
                  <div className="pos-line-head">
                    <span className="pos-line-name">{l.item_name}</span>
                    {l.line_promo ? <span className="badge">{promoBadge(l.line_promo)}</span> : null}
                    <span className="pos-line-net">{formatRupees(a.net)}</span>
                    <button type="button" className="btn btn-ghost btn-sm" aria-label={`Remove ${l.item_name}`} onClick={() => setCart((p) => p.filter((x) => x.key !== l.key))}>✕</button>
                  </div>
                  <div className="pos-line-controls">
                    <button type="button" className="btn btn-secondary btn-sm" aria-label={`Less ${l.item_name}`} onClick={() => setQuantity(l, l.quantity - 1)}>−</button>
                    <QtyBox line={l} onChange={(q) => setQuantity(l, q)} />
                    <button type="button" className="btn btn-secondary btn-sm" aria-label={`More ${l.item_name}`} onClick={() => setQuantity(l, l.quantity + 1)}>+</button>
                    <span className="pos-line-price">{`× ${formatRupees(l.price)}`}</span>
                    {l.line_promo ? (
                      <span className="pos-line-pct" title={`${promoBadge(l.line_promo)} — line discount`}>{percentText(a.pct)}</span>
                    ) : (
                      <label className="pos-pct-field">
                        <span>Disc %</span>
                      <NumberInput
                        className="input pos-pct"
                        kind="percent"
                        aria-label={`Discount % ${l.item_name}`}
                        value={l.discount_pct}
                        onValueChange={(n) => {
                          const pct = Math.min(100, Math.max(0, n));
                          setCart((p) => p.map((x) => (x.key === l.key ? { ...x, discount_pct: pct, line_promo: null } : x)));
                        }}
                      />
                      </label>
                    )}
                    {bxgy.map((c) => (
                      <button
                        key={c.id}
                        type="button"
                        className={l.line_promo?.coupon_id === c.id ? 'chip is-on' : 'chip'}
                        aria-pressed={l.line_promo?.coupon_id === c.id}
                        title={`Buy ${c.buy_qty ?? 1} get ${c.get_qty ?? 1} free on this line`}
                        onClick={() => onOffer(l, c)}
                      >
                        {c.label}
                      </button>
                    ))}
                  </div>
                </li>
              );
            })}
          </ul>
          <div className="pos-coupons" aria-label="Bill coupons">
            {billCoupons.map((c) => (
              <button
                key={c.id}
                type="button"
                className={couponId === c.id ? 'chip is-on' : 'chip'}
                aria-pressed={couponId === c.id}
                disabled={cart.length === 0}
                onClick={() => onBillCoupon(c)}
              >
                {c.label}
              </button>
            ))}
          </div>
          <div className="pos-bill-fields">
          <label className="field">
            <span className="field-label">Bill discount %</span>
            <NumberInput
              className="input"
              kind="percent"
              aria-label="Bill discount %"
              placeholder="0"
              disabled={billAmount > 0}
              value={billPct}
              onValueChange={(n) => {
                setCouponId(null);
                setBillAmount(0);
                setBillPct(Math.min(100, Math.max(0, n)));
              }}
            />
          </label>
          <label className="field">
            <span className="field-label">Notes</span>
            <input className="input" placeholder="Optional" value={notes} onChange={(e) => setNotes(e.target.value)} />
          </label>
          </div>
          <dl className="totals" aria-label="Totals">
            <dt>Subtotal</dt><dd>{formatRupees(totals.subtotal)}</dd>
            {totals.lineDiscounts + totals.billDiscount > 0 ? (
              <><dt>Discount −</dt><dd>{formatRupees(totals.lineDiscounts + totals.billDiscount)}</dd></>
            ) : null}
            <dt>Taxable</dt><dd>{formatRupees(totals.taxable)}</dd>
            <dt>Tax</dt><dd>{formatRupees(totals.tax)}</dd>
            {totals.roundOff !== 0 ? <><dt>Round-off</dt><dd>{formatRupees(totals.roundOff)}</dd></> : null}
            <dt>Total</dt><dd className="totals-grand">{formatRupees(totals.grand)}</dd>
          </dl>
          {modes.length === 0 ? (
            <p className="field-hint">No payment modes</p>
          ) : (
            <Button variant="accent" disabled={saving || cart.length === 0 || totals.grand <= 0} onClick={() => setPayOpen(true)}>Pay</Button>
          )}
        </div>
      </div>
      <PaymentSplitDialog
        open={payOpen}
        total={totals.grand}
        firstMode={firstMode}
        modes={modes}
        busy={saving}
        onClose={() => setPayOpen(false)}
        onFinalize={finalize}
      />
      <VariantPicker item={picking} onPick={(v) => picking && addLine(picking, v)} onClose={() => setPicking(null)} />
    </section>
  );
}

/** The quantity box: up to three decimal places; a quantity of 0 is not taken, so leaving it empty keeps the line's. */
function QtyBox({ line, onChange }: { line: CartLine; onChange: (q: number) => void }) {
  return (
    <NumberInput
      className="input pos-qty"
      kind="qty"
      aria-label={`Quantity ${line.item_name}`}
      value={line.quantity}
      onValueChange={(q) => {
        if (q > 0) onChange(q);
      }}
    />
  );
}
