import { useCallback, useEffect, useState } from 'react';
import { createEwayBill, deleteEwayBill, listEwayBills, type EwayDraft } from '../../api/printing';
import type { Invoice } from '../../api/types';
import { Button } from '../../components/Button';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { SelectField, TextField, NumberTextField } from '../../components/Fields';
import { Money } from '../../components/Money';
import { UnsavedGuard } from '../../components/UnsavedLeave';
import { formatDate, formatRupees } from '../../format/format';
import type { ToolTabProps } from './OcrPurchase';
import { emptyEwayForm, ewayRequest, ewaySummary, formFromDraft, formHasWork, isLowValue, type EwayForm } from './ewayRules';

export function EwayDrafts({ onMessage, onError, onClear, invoices }: ToolTabProps & { invoices: Invoice[] }) {
  const [drafts, setDrafts] = useState<EwayDraft[]>([]);
  const [form, setForm] = useState<EwayForm>(emptyEwayForm);
  const [loaded, setLoaded] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [deleting, setDeleting] = useState<EwayDraft | null>(null);

  const reload = useCallback(async () => {
    const list = await listEwayBills();
    setDrafts(list);
    return list;
  }, []);

  useEffect(() => {
    reload().catch(onError);
  }, [reload, onError]);

  const set = (change: Partial<EwayForm>) => setForm((f) => ({ ...f, ...change }));
  const invoice = invoices.find((i) => i.id === form.invoiceId) ?? null;
  const existing = drafts.find((d) => d.invoiceId === form.invoiceId) ?? null;
  const load = (d: EwayDraft) => {
    setForm(formFromDraft(d));
    setLoaded(d.invoiceId);
  };

  const save = async () => {
    onClear();
    const req = ewayRequest(form);
    if (typeof req === 'string') {
      onError(req);
      return;
    }
    setBusy(true);
    try {
      const had = drafts.some((d) => d.invoiceId === req.invoice_id);
      const saved = await createEwayBill(req);
      await reload();
      setLoaded(saved.invoiceId);
      onMessage(had ? `Updated draft ${saved.ewbNo}` : `Saved draft ${saved.ewbNo} — local only, file on NIC yourself`);
    } catch (e) {
      onError(e);
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    const d = deleting;
    setDeleting(null);
    if (!d) return;
    try {
      await deleteEwayBill(d.invoiceId);
      if (loaded === d.invoiceId || form.invoiceId === d.invoiceId) {
        setForm(emptyEwayForm);
        setLoaded(null);
      }
      await reload();
      onMessage('Draft deleted');
    } catch (e) {
      onError(e);
    }
  };

  const copy = async (d: EwayDraft) => {
    try {
      await navigator.clipboard.writeText(ewaySummary(d));
      onMessage('Draft summary copied');
    } catch {
      onError('Could not copy — try again');
    }
  };

  return (
    <div className="eway">
      <UnsavedGuard dirty={formHasWork(form)} message="E-way draft details are not saved yet. Leave and you'll have to enter them again." />
      <div className="eway-form">
        <SelectField label="Sale invoice" name="eway-invoice" value={form.invoiceId} onChange={(e) => { set({ invoiceId: e.target.value }); setLoaded(null); }}>
          <option value="">Select…</option>
          {invoices.map((i) => (
            <option key={i.id} value={i.id}>{`${i.invoice_number}${i.party_name ? ` · ${i.party_name}` : ''} · ${formatRupees(i.grand_total)}`}</option>
          ))}
        </SelectField>
        {invoice ? (
          <div className="eway-card">
            <strong>{invoice.invoice_number}</strong> <span>{formatDate(invoice.invoice_date)}</span>
            <div>{invoice.party_name || 'No party'}</div>
            <div>Total <Money amount={invoice.grand_total} /></div>
            {isLowValue(invoice.grand_total) ? (
              <p className="muted">Total is under ₹50,000 — an e-way bill is often not required. You can still save a draft for your records.</p>
            ) : null}
            {existing && loaded !== existing.invoiceId ? (
              <p>
                {`A draft already exists (${existing.ewbNo}). Saving will update it. `}
                <button type="button" className="link-button" onClick={() => load(existing)}>Load draft</button>
              </p>
            ) : null}
          </div>
        ) : null}
        <TextField label="Vehicle no" name="eway-vehicle" required placeholder="e.g. TN09AB1234" value={form.vehicleNo} onChange={(e) => set({ vehicleNo: e.target.value.toUpperCase() })} />
        <TextField label="Transporter" name="eway-transporter" placeholder="Optional" value={form.transporter} onChange={(e) => set({ transporter: e.target.value })} />
        <NumberTextField kind="whole" label="Distance km" name="eway-distance" min={0} value={form.distance} onTextChange={(t) => set({ distance: t })} />
        <TextField label="From place" name="eway-from" placeholder="Dispatch from" value={form.fromPlace} onChange={(e) => set({ fromPlace: e.target.value })} />
        <TextField label="To place" name="eway-to" placeholder="Deliver to" value={form.toPlace} onChange={(e) => set({ toPlace: e.target.value })} />
        <div className="ocr-buttons">
          <Button loading={busy} onClick={() => void save()}>{existing || loaded ? 'Update draft' : 'Save draft'}</Button>
          {form.invoiceId || form.vehicleNo ? (
            <Button variant="secondary" onClick={() => { setForm(emptyEwayForm); setLoaded(null); }}>Clear form</Button>
          ) : null}
        </div>
      </div>
      <h2 className="report-heading">Saved drafts</h2>
      {drafts.length === 0 ? <p>No drafts yet.</p> : (
        <table className="table table-dense" aria-label="Saved drafts">
          <thead><tr><th>Draft no</th><th>Invoice</th><th>Party</th><th>Vehicle</th><th>Amount</th><th /></tr></thead>
          <tbody>
            {drafts.map((d) => (
              <tr key={d.invoiceId}>
                <td>{d.ewbNo}{d.belowThreshold ? <span className="badge" title="Under ₹50,000">{'<50k'}</span> : null}</td>
                <td>{d.invoiceNumber}<div className="muted">{formatDate(d.invoiceDate)}</div></td>
                <td>{d.partyName || '—'}</td>
                <td>{d.vehicleNo}{d.fromPlace || d.toPlace ? <div className="muted">{[d.fromPlace, d.toPlace].filter(Boolean).join(' → ')}</div> : null}</td>
                <td><Money amount={d.grandTotal} /></td>
                <td className="row-actions">
                  <Button size="sm" variant="secondary" onClick={() => load(d)}>Edit</Button>
                  <Button size="sm" variant="secondary" onClick={() => void copy(d)}>Copy</Button>
                  <Button size="sm" variant="danger" onClick={() => setDeleting(d)}>Delete</Button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <ConfirmDialog
        open={deleting !== null} title="Delete draft" message="Delete this local e-way draft?" confirmLabel="Delete"
        onConfirm={() => void remove()} onCancel={() => setDeleting(null)}
      />
    </div>
  );
}
