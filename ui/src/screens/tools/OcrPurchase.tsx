import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { Link } from 'react-router';
import { listParties, listPaymentModes, saveInvoice } from '../../api/billing';
import { listItems, saveItem } from '../../api/catalogue';
import { newItem } from '../../api/blanks';
import { getUnits } from '../../api/settings';
import type { Invoice, Item, ItemUnit, Party, PaymentMode } from '../../api/types';
import { Button } from '../../components/Button';
import { NumberField, SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { Money } from '../../components/Money';
import { UnsavedGuard } from '../../components/UnsavedLeave';
import { todayIso } from '../../format/dates';
import { unitShort } from '../../format/format';
import { BILL_FILE_ACCEPT, readBillFile } from './billFiles';
import {
  EXAMPLE_BILL, matchItem, noLinesMessage, parseBill, parsedMessage, reviewLine, reviewTotals, savedMessage, skippedNote,
  type ReviewLine,
} from './ocrRules';

const RATES = [0, 5, 12, 18, 28];

export interface ToolTabProps {
  onMessage: (text: string) => void;
  onError: (e: unknown) => void;
  onClear: () => void;
}

export function OcrPurchase({ onMessage, onError, onClear }: ToolTabProps) {
  const [text, setText] = useState('');
  const [expanded, setExpanded] = useState(true);
  const [moreOptions, setMoreOptions] = useState(false);
  const [lines, setLines] = useState<ReviewLine[]>([]);
  const [note, setNote] = useState('');
  const [suppliers, setSuppliers] = useState<Party[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [units, setUnits] = useState<ItemUnit[]>([]);
  const [modes, setModes] = useState<PaymentMode[]>([]);
  const [supplierId, setSupplierId] = useState('');
  const [date, setDate] = useState(todayIso());
  const [interState, setInterState] = useState(false);
  const [paid, setPaid] = useState(0);
  const [mode, setMode] = useState('cash');
  const [createMissing, setCreateMissing] = useState(true);
  const [updatePrices, setUpdatePrices] = useState(false);
  const [parsing, setParsing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [supplierMarked, setSupplierMarked] = useState(false);
  const [saved, setSaved] = useState<Invoice | null>(null);
  const [locked, setLocked] = useState(false);
  const [importing, setImporting] = useState(false);
  const [progress, setProgress] = useState('');
  const [pageNotice, setPageNotice] = useState('');
  const picker = useRef<HTMLInputElement>(null);
  const itemsRef = useRef<Item[]>([]);
  // items created by attempts whose save failed, counted into the next success
  const createdBefore = useRef(0);
  itemsRef.current = items;

  useEffect(() => {
    Promise.all([listParties('supplier', null, 1000), listItems(null, null), listPaymentModes(true), getUnits()])
      .then(([s, i, m, u]) => {
        setSuppliers(s);
        setItems(i);
        setModes(m);
        setUnits(u);
        if (m.length > 0 && !m.some((x) => x.code === 'cash')) setMode(m[0].code);
      })
      .catch(onError);
  }, [onError]);

  const unitOf = useCallback((i: Item) => unitShort(i, units), [units]);

  const parseAndMatch = useCallback(async (source: string, collapse: boolean, silent: boolean, reload: boolean) => {
    let list = itemsRef.current;
    if (reload || list.length === 0) {
      list = await listItems(null, null);
      setItems(list);
    }
    const r = parseBill(source);
    if (r.lines.length === 0) {
      if (!silent) onError(noLinesMessage(r.skipped));
      return false;
    }
    const built = r.lines.map((p) => reviewLine(p, list, unitOf));
    setLines(built);
    setSaved(null);
    setNote(skippedNote(r));
    onClear();
    onMessage(parsedMessage(built));
    if (collapse) setExpanded(false);
    return true;
  }, [onClear, onError, onMessage, unitOf]);

  // parse 450 ms after the last change while nothing is under review
  useEffect(() => {
    if (locked || !expanded || saved || lines.length > 0 || text.trim() === '') return;
    const t = setTimeout(() => {
      if (parseBill(text).lines.length === 0) return;
      setParsing(true);
      parseAndMatch(text, false, true, false).catch(onError).finally(() => setParsing(false));
    }, 450);
    return () => clearTimeout(t);
  }, [text, expanded, saved, lines.length, locked, parseAndMatch, onError]);

  const submitText = async (e: FormEvent) => {
    e.preventDefault();
    setLocked(false);
    onClear();
    setParsing(true);
    try {
      await parseAndMatch(text, true, false, true);
    } catch (err) {
      onError(err);
    } finally {
      setParsing(false);
    }
  };

  const importBill = async (file: File | undefined) => {
    if (!file) return;
    setLocked(false);
    setProgress('Loading…');
    setPageNotice('');
    onClear();
    setImporting(true);
    try {
      const read = await readBillFile(file, { progress: setProgress, notice: setPageNotice });
      setText(read);
      setExpanded(true);
      setProgress('');
      if (!(await parseAndMatch(read, true, false, true))) onMessage('File imported — edit the text if needed, then Parse & match');
    } catch (err) {
      onError(err);
    } finally {
      setProgress('');
      setImporting(false);
      if (picker.current) picker.current.value = '';
    }
  };

  const clearAll = () => {
    createdBefore.current = 0;
    setPageNotice('');
    setLines([]);
    setNote('');
    onClear();
    setPaid(0);
    setExpanded(true);
    setText('');
    setLocked(true);
  };

  const patch = (key: string, change: Partial<ReviewLine>) => setLines((ls) => ls.map((l) => (l.key === key ? { ...l, ...change } : l)));

  const rename = (l: ReviewLine, name: string) => {
    const item = matchItem(name, items);
    patch(l.key, item
      ? { item_name: name, item_id: item.id, unit: unitOf(item), hsn_sac: item.hsn_sac ?? l.hsn_sac, gst_rate: item.gst_rate ?? l.gst_rate }
      : { item_name: name, item_id: null });
  };

  const link = (l: ReviewLine, id: string) => {
    const item = items.find((i) => i.id === id);
    if (!item) patch(l.key, { item_id: null });
    else patch(l.key, { item_id: item.id, item_name: item.name, hsn_sac: item.hsn_sac, gst_rate: item.gst_rate, unit: unitOf(item), cost_price: l.price });
  };

  const remove = (key: string) => {
    const rest = lines.filter((l) => l.key !== key);
    setLines(rest);
    if (rest.length === 0) {
      setNote('');
      onClear();
      setExpanded(true);
      setLocked(true);
    }
  };

  const totals = reviewTotals(lines, interState);
  const supplier = suppliers.find((s) => s.id === supplierId) ?? null;
  const savable = lines.filter((l) => l.item_name.trim() !== '' && Number(l.quantity) > 0);

  const askSave = () => {
    if (savable.length === 0) {
      onError('Add at least one line with item name and qty');
      return;
    }
    if (!supplier) {
      setSupplierMarked(true);
      onError('Pick a supplier before saving');
      return;
    }
    setSupplierMarked(false);
    setConfirming(true);
  };

  const confirmSave = async () => {
    if (savable.length === 0 || !supplier) return;
    setConfirming(false);
    onClear();
    setSaving(true);
    let created = createdBefore.current;
    let updated = 0;
    try {
      const out = [];
      for (const line of savable) {
        let l = { ...line, item_name: line.item_name.trim(), unit: line.unit || 'PCS', gst_rate: Number.isFinite(line.gst_rate) ? line.gst_rate : 18 };
        if (!l.item_id && createMissing) {
          const item = await saveItem(newItem({ name: l.item_name, purchase_price: l.price, sale_price: l.price, gst_rate: l.gst_rate, hsn_sac: l.hsn_sac, item_type: 'product' }));
          created += 1;
          createdBefore.current += 1;
          l = { ...l, item_id: item.id, item_name: item.name, hsn_sac: item.hsn_sac, unit: unitOf(item), gst_rate: item.gst_rate };
          // linked at once, so a retry after a failed save reuses the item
          const linked = l;
          setLines((ls) => ls.map((x) => (x.key === linked.key ? { ...x, item_id: linked.item_id, item_name: linked.item_name, hsn_sac: linked.hsn_sac, unit: linked.unit, gst_rate: linked.gst_rate } : x)));
          setItems((is) => [...is, item]);
          itemsRef.current = [...itemsRef.current, item];
        } else if (l.item_id && updatePrices) {
          const item = itemsRef.current.find((i) => i.id === l.item_id);
          if (item && item.purchase_price !== l.price) {
            const next = await saveItem({ ...item, purchase_price: l.price });
            updated += 1;
            setItems((is) => is.map((i) => (i.id === next.id ? next : i)));
            itemsRef.current = itemsRef.current.map((i) => (i.id === next.id ? next : i));
          }
        }
        out.push({
          item_id: l.item_id, item_name: l.item_name, hsn_sac: l.hsn_sac, quantity: Number(l.quantity), unit: l.unit,
          price: Number(l.price), discount_pct: 0, gst_rate: l.gst_rate, cost_price: Number(l.price),
        });
      }
      const invoice = await saveInvoice({
        doc_type: 'purchase', party_id: supplier.id, party_name: supplier.name, party_gstin: supplier.gstin, invoice_date: date,
        is_inter_state: interState, paid_amount: paid, payment_mode: mode, notes: 'Imported from OCR purchase', lines: out,
      });
      setLines([]);
      setPaid(0);
      setText('');
      setNote('');
      setExpanded(true);
      setSaved(invoice);
      createdBefore.current = 0;
      onMessage(savedMessage(invoice.invoice_number, created, updated));
    } catch (e) {
      onError(e);
    } finally {
      setSaving(false);
    }
  };

  const parseAnother = () => {
    clearAll();
    setSaved(null);
  };

  const modeChoices = modes.length > 0 ? modes.map((m) => ({ code: m.code, name: m.name })) : [{ code: 'cash', name: 'Cash' }];

  return (
    <div className="ocr">
      <UnsavedGuard dirty={lines.length > 0 && !saved} message="Parsed purchase lines are not saved yet. Leave and you'll have to start again." />
      {saved ? (
        <div className="ocr-saved">
          <p>{`Saved ${saved.invoice_number} for ${saved.party_name || 'supplier'} · `}<Money amount={saved.grand_total} /></p>
          <Link className="btn btn-secondary btn-sm" to="/app/purchases">View purchases</Link>
          <Button size="sm" variant="secondary" onClick={parseAnother}>Parse another</Button>
        </div>
      ) : null}
      <div className="ocr-text">
        <p className="muted">Import a photo, PDF, TXT, or CSV — or paste text (<code>Item name Qty Price</code>). Review links, then save — stock updates when lines are linked to items.</p>
        {lines.length > 0 && !expanded ? (
          <p>
            Bill text hidden while you review lines. <Button size="sm" variant="secondary" onClick={() => setExpanded(true)}>Edit text</Button>
          </p>
        ) : (
          <form onSubmit={(e) => void submitText(e)}>
            <label className="field-label" htmlFor="ocr-text">Bill text</label>
            <textarea
              id="ocr-text" className="input" rows={lines.length > 0 ? 5 : 8} placeholder={EXAMPLE_BILL} value={text}
              onChange={(e) => { setLocked(false); setText(e.target.value); }}
            />
            <div className="ocr-buttons">
              <button type="button" className="chip" onClick={() => { setLocked(false); setText(EXAMPLE_BILL); setExpanded(true); setSaved(null); }}>Use example</button>
              <span className="muted">or type / paste / import</span>
              <Button type="submit" loading={parsing}>Parse &amp; match</Button>
              <Button variant="secondary" loading={importing} onClick={() => picker.current?.click()}>Import bill</Button>
              {lines.length > 0 ? <Button variant="secondary" onClick={clearAll}>Clear all</Button> : null}
            </div>
          </form>
        )}
        <input
          ref={picker} type="file" hidden accept={BILL_FILE_ACCEPT} aria-label="Bill file"
          onChange={(e) => void importBill(e.target.files?.[0])}
        />
        {progress ? <p className="muted" role="status">{progress}</p> : null}
        {pageNotice ? <p className="muted">{pageNotice}</p> : null}
        {note ? <p className="muted">{note}</p> : null}
      </div>
      {lines.length > 0 ? (
        <div className="ocr-review">
          <div className="ocr-options">
            <SelectField
              label="Supplier" name="ocr-supplier" value={supplierId} hint={supplierMarked && !supplierId ? 'Required before save' : undefined}
              onChange={(e) => { setSupplierId(e.target.value); setSupplierMarked(false); }}
            >
              <option value="">Pick a supplier…</option>
              {suppliers.map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
            </SelectField>
            <TextField
              label="Date" name="ocr-date" type="date" value={date} max={todayIso()}
              onChange={(e) => {
                if (e.target.value > todayIso()) {
                  onError('Future dates are not allowed');
                  setDate(todayIso());
                } else if (e.target.value) setDate(e.target.value);
              }}
            />
            <label className="check"><input type="checkbox" checked={interState} onChange={(e) => setInterState(e.target.checked)} /> Inter-state (IGST)</label>
            <button type="button" className="link-button" onClick={() => setMoreOptions((v) => !v)}>{moreOptions ? 'Hide options' : 'More options'}</button>
            {moreOptions ? (
              <>
                <label className="check"><input type="checkbox" checked={createMissing} onChange={(e) => setCreateMissing(e.target.checked)} /> Create missing items</label>
                <label className="check"><input type="checkbox" checked={updatePrices} onChange={(e) => setUpdatePrices(e.target.checked)} /> Update catalogue purchase price</label>
              </>
            ) : null}
          </div>
          <table className="table table-dense ocr-lines">
            <thead><tr><th>Item</th><th>Link</th><th>Qty</th><th>Price</th><th>GST%</th><th /></tr></thead>
            <tbody>
              {lines.map((l, n) => (
                <tr key={l.key}>
                  <td>
                    <input className="input" aria-label={`Item ${n + 1}`} value={l.item_name} onChange={(e) => rename(l, e.target.value)} />
                    <span className={l.item_id ? 'badge badge-ok' : 'badge'}>{l.item_id ? 'Linked to inventory' : 'Will create new item'}</span>
                  </td>
                  <td>
                    <select className="input" aria-label={`Link ${n + 1}`} value={l.item_id ?? ''} onChange={(e) => link(l, e.target.value)}>
                      <option value="">New item…</option>
                      {items.map((i) => <option key={i.id} value={i.id}>{i.name}</option>)}
                    </select>
                  </td>
                  <td><NumberField kind="qty" label="Qty" name={`ocr-qty-${l.key}`} value={l.quantity} suffix={l.unit} onValueChange={(v) => patch(l.key, { quantity: v })} /></td>
                  <td><NumberField kind="money" label="Price" name={`ocr-price-${l.key}`} value={l.price} onValueChange={(v) => patch(l.key, { price: v, cost_price: v })} /></td>
                  <td>
                    <select className="input" aria-label={`GST ${n + 1}`} value={l.gst_rate} onChange={(e) => patch(l.key, { gst_rate: Number(e.target.value) })}>
                      {RATES.map((r) => <option key={r} value={r}>{r}</option>)}
                    </select>
                  </td>
                  <td><button type="button" className="btn btn-ghost btn-sm" aria-label={`Remove line ${n + 1}`} onClick={() => remove(l.key)}>✕</button></td>
                </tr>
              ))}
            </tbody>
          </table>
          <div className="ocr-totals">
            <span>Taxable <Money amount={totals.taxable} /></span>
            <span>CGST <Money amount={totals.cgst} /> · SGST <Money amount={totals.sgst} /> · IGST <Money amount={totals.igst} /></span>
            <strong>Total <Money amount={totals.grandTotal} /></strong>
            <span>{`${totals.linked} linked · ${totals.fresh} new${!createMissing && totals.fresh > 0 ? ' (new lines won’t update stock)' : ''}`}</span>
          </div>
          <div className="ocr-options">
            <NumberField kind="money" label="Paid" name="ocr-paid" value={paid} onValueChange={setPaid} />
            <Button size="sm" variant="secondary" onClick={() => setPaid(totals.grandTotal)}>Pay in full</Button>
            <SelectField label="Mode" name="ocr-mode" value={mode} onChange={(e) => setMode(e.target.value)}>
              {modeChoices.map((m) => <option key={m.code} value={m.code}>{m.name}</option>)}
            </SelectField>
          </div>
          <div className="ocr-sticky">
            <span>Total <Money amount={totals.grandTotal} />{supplier ? ` · ${supplier.name}` : ' · pick a supplier'}</span>
            <Button loading={saving} onClick={askSave}>Save purchase</Button>
          </div>
        </div>
      ) : null}
      <Modal
        open={confirming} title="Save this purchase?" onClose={() => setConfirming(false)}
        footer={<><Button variant="secondary" onClick={() => setConfirming(false)}>Cancel</Button><Button onClick={() => void confirmSave()}>Confirm save</Button></>}
      >
        <p>{`${savable.length} line${savable.length === 1 ? '' : 's'} · `}<Money amount={totals.grandTotal} /></p>
        <p>{`Supplier: ${supplier?.name ?? '—'}`}</p>
        <p>
          {createMissing && totals.fresh > 0
            ? `Will create ${totals.fresh} new item${totals.fresh === 1 ? '' : 's'} and increase stock.`
            : totals.linked > 0 ? 'Stock will increase for linked items.' : 'No linked items — stock will not change unless you create/link items.'}
        </p>
        <p>{paid > 0 ? <>Paid <Money amount={paid} />{` via ${mode}.`}</> : 'No payment recorded (can pay later).'}</p>
      </Modal>
    </div>
  );
}
