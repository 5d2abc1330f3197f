import { useCallback, useEffect, useState } from 'react';
import { listParties } from '../../api/billing';
import { listItems } from '../../api/catalogue';
import {
  cancelJobWorkOrder,
  createJobWorkOrder,
  deleteWorkCenter,
  listJobWorkOrders,
  listWorkCenters,
  receiveJobWorkOrder,
  saveWorkCenter,
  sendJobWorkOrder,
  type JobWorkOrder,
  type WorkCenter,
} from '../../api/manufacturing';
import type { Item, Party } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable } from '../../components/DataTable';
import { NumberField, NumberTextField, NumberTextInput, SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { formatDayMonth, formatRupees } from '../../format/format';
import { emptyQtyLine, ForTypes, loadFailed, type QtyLine } from '../distribution/common';
import { useReloadingAction } from './useReloadingAction';

const statusText = (s: string) => {
  const t = s.replace(/_/g, ' ');
  return t.charAt(0).toUpperCase() + t.slice(1);
};
const statusClass = (s: string) => (s === 'received' ? 'badge badge-success' : s === 'cancelled' ? 'badge badge-danger' : 'badge badge-warning');
const num = (t: string) => (Number.isFinite(Number(t)) && t.trim() !== '' ? Number(t) : 0);

function JobWork() {
  const toasts = useToasts();
  const [orders, setOrders] = useState<JobWorkOrder[]>([]);
  const [centers, setCenters] = useState<WorkCenter[]>([]);
  const [vendors, setVendors] = useState<Party[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [loadError, setLoadError] = useState('');
  const [form, setForm] = useState<{ vendor: string; notes: string; lines: QtyLine[] } | null>(null);
  const [open, setOpen] = useState<JobWorkOrder | null>(null);
  const [receive, setReceive] = useState<Record<string, string>>({});
  const [charge, setCharge] = useState('0');
  const [ask, setAsk] = useState<{ message: string; yes: () => void } | null>(null);
  const [newCenter, setNewCenter] = useState('');

  const load = useCallback(() => {
    Promise.all([listJobWorkOrders(), listWorkCenters(), listParties(null, null, null), listItems(null, null)]).then(
      ([os, wcs, ps, its]) => {
        setOrders(os);
        setCenters(wcs.filter((w) => w.is_active));
        setVendors(ps.filter((p) => p.party_type === 'supplier' || p.party_type === 'both'));
        setItems(its.filter((i) => i.is_active !== false));
        setLoadError('');
      },
      (e) => setLoadError(loadFailed(e)),
    );
  }, []);
  useEffect(load, [load]);

  const { busy, act } = useReloadingAction(load, toasts.showError);
  const openOrder = (o: JobWorkOrder) => {
    setOpen(o);
    setReceive(Object.fromEntries(o.lines.map((l) => [l.id, String(l.qty_received !== 0 ? l.qty_received : l.qty_sent)])));
    setCharge(String(o.processing_charge || 0));
  };
  const create = () => {
    if (!form) return;
    if (!form.vendor) return toasts.showError('Pick a job-work vendor');
    void act(async () => {
      await createJobWorkOrder({
        party_id: form.vendor,
        notes: form.notes.trim() || null,
        lines: form.lines.filter((l) => l.item_id && l.qty > 0).map((l) => ({ item_id: l.item_id, qty_sent: l.qty })),
      });
      toasts.showSuccess('Job work created');
      setForm(null);
    });
  };

  return (
    <section className="page">
      <PageHeader
        title="Job work"
        subtitle="Vendor processing — send stock out, receive back, record charges"
        actions={<Button disabled={vendors.length === 0} onClick={() => setForm({ vendor: '', notes: '', lines: [emptyQtyLine()] })}>New job work</Button>}
      />
      {toasts.element}
      {loadError ? <div className="alert alert-danger" role="alert">{loadError}</div> : null}
      {vendors.length === 0 && !loadError ? <p className="field-hint">Add a supplier (job worker) in Parties before creating job work.</p> : null}
      <h2>Orders</h2>
      <DataTable
        rows={orders}
        rowKey={(o) => o.id}
        onRowClick={openOrder}
        emptyText="No job work orders yet."
        columns={[
          { key: 'no', header: 'Job #', render: (o) => o.job_number },
          { key: 'vendor', header: 'Vendor', render: (o) => o.party_name },
          { key: 'lines', header: 'Lines', align: 'right', render: (o) => o.lines.length },
          { key: 'sent', header: 'Sent', render: (o) => (o.sent_date ? formatDayMonth(o.sent_date) : '—') },
          { key: 'status', header: 'Status', render: (o) => <span className={statusClass(o.status)}>{statusText(o.status)}</span> },
          { key: 'charge', header: 'Charge', align: 'right', render: (o) => (o.processing_charge > 0 ? formatRupees(o.processing_charge) : '—') },
        ]}
      />
      <h2>Work centers</h2>
      <DataTable
        rows={centers}
        rowKey={(w) => w.id}
        emptyText="No work centers yet — add Cutting, Paint, Assembly, etc."
        columns={[
          { key: 'name', header: 'Work center', render: (w) => w.name },
          { key: 'notes', header: 'Notes', render: (w) => w.notes?.trim() || '—' },
          {
            key: 'remove',
            header: '',
            render: (w) => (
              <Button size="sm" variant="ghost" onClick={() => void deleteWorkCenter(w.id).then(
                () => { toasts.showSuccess('Work center removed'); load(); },
                (e) => toasts.showError(loadFailed(e)),
              )}>Remove</Button>
            ),
          },
        ]}
      />
      <form className="qty-line" onSubmit={(e) => {
        e.preventDefault();
        const name = newCenter.trim();
        if (!name) return;
        void act(async () => {
          await saveWorkCenter({ name });
          setNewCenter('');
          toasts.showSuccess('Work center saved');
        });
      }}>
        <TextField label="New work center" name="new-work-center" placeholder="Cutting, Assembly…" value={newCenter} onChange={(e) => setNewCenter(e.target.value)} />
        <Button type="submit" disabled={busy}>Add</Button>
      </form>
      <Modal
        open={form !== null}
        title="New job work"
        wide
        onClose={() => setForm(null)}
        footer={<><Button variant="secondary" onClick={() => setForm(null)}>Cancel</Button><Button loading={busy} onClick={create}>Create</Button></>}
      >
        {form ? (
          <>
            <SelectField label="Vendor" name="jw-vendor" required value={form.vendor} onChange={(e) => setForm({ ...form, vendor: e.target.value })}>
              <option value="">Select…</option>
              {vendors.map((v) => <option key={v.id} value={v.id}>{v.name}</option>)}
            </SelectField>
            <TextField label="Notes" name="jw-notes" value={form.notes} onChange={(e) => setForm({ ...form, notes: e.target.value })} />
            <h3>Materials to send</h3>
            {form.lines.map((l, i) => (
              <div key={l.key} className="qty-line">
                <SelectField label="Item" name={`jw-item-${i}`} value={l.item_id} onChange={(e) => setForm({ ...form, lines: form.lines.map((x) => (x.key === l.key ? { ...x, item_id: e.target.value } : x)) })}>
                  <option value="">Select…</option>
                  {items.map((it) => <option key={it.id} value={it.id}>{it.name}</option>)}
                </SelectField>
                <NumberField kind="qty" label="Qty" name={`jw-qty-${i}`} min={1} value={l.qty} onValueChange={(v) => setForm({ ...form, lines: form.lines.map((x) => (x.key === l.key ? { ...x, qty: v } : x)) })} />
              </div>
            ))}
            <Button variant="secondary" size="sm" onClick={() => setForm({ ...form, lines: [...form.lines, emptyQtyLine()] })}>Add line</Button>
          </>
        ) : null}
      </Modal>
      <Modal
        open={open !== null}
        title={open?.job_number || 'Job work'}
        wide
        onClose={() => setOpen(null)}
        footer={open?.status === 'draft' ? (
          <>
            <Button loading={busy} onClick={() => setAsk({ message: `Send ${open.job_number} to vendor? Stock will be deducted.`, yes: () => void act(async () => {
              const o = await sendJobWorkOrder(open.id);
              openOrder(o);
              toasts.showSuccess(`${o.job_number} sent`);
            }) })}>Send to vendor</Button>
            <Button variant="danger" loading={busy} onClick={() => setAsk({ message: `Cancel ${open.job_number}?`, yes: () => void act(async () => {
              openOrder(await cancelJobWorkOrder(open.id));
              toasts.showSuccess('Cancelled');
            }) })}>Cancel</Button>
          </>
        ) : open?.status === 'sent' ? (
          <Button loading={busy} onClick={() => void act(async () => {
            const o = await receiveJobWorkOrder({
              job_id: open.id,
              processing_charge: num(charge),
              lines: open.lines.map((l) => ({ line_id: l.id, qty_received: receive[l.id] !== undefined ? num(receive[l.id]) : l.qty_sent })),
            });
            openOrder(o);
            toasts.showSuccess(`${o.job_number} received`);
          })}>Receive</Button>
        ) : undefined}
      >
        {open ? (
          <>
            <div className="tiles">
              <div className="tile"><span>Vendor</span><strong>{open.party_name}</strong></div>
              <div className="tile"><span>Status</span><strong>{statusText(open.status)}</strong></div>
              {open.status !== 'sent' && open.processing_charge > 0 ? (
                <div className="tile"><span>Processing charge</span><strong>{formatRupees(open.processing_charge)}</strong></div>
              ) : null}
              {open.notes?.trim() ? <div className="tile"><span>Notes</span><strong>{open.notes}</strong></div> : null}
            </div>
            {open.lines.length === 0 ? <p>No lines</p> : (
              <table className="table">
                <thead><tr><th>Item</th><th>Sent</th><th>{open.status === 'sent' ? 'Receive' : 'Received'}</th></tr></thead>
                <tbody>
                  {open.lines.map((l) => (
                    <tr key={l.id}>
                      <td>{l.item_name}</td>
                      <td>{l.qty_sent}</td>
                      <td>
                        {open.status === 'sent' ? (
                          <NumberTextInput className="input" kind="qty" aria-label={`Receive ${l.item_name}`} value={receive[l.id] ?? String(l.qty_sent)} onTextChange={(t) => setReceive({ ...receive, [l.id]: t })} />
                        ) : l.qty_received}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
            {open.status === 'sent' ? (
              <NumberTextField kind="money" label="Processing charge ₹" name="jw-charge" value={charge} onTextChange={(t) => setCharge(t)} />
            ) : null}
          </>
        ) : null}
      </Modal>
      <Modal
        open={ask !== null}
        title="Please confirm"
        onClose={() => setAsk(null)}
        footer={<><Button variant="secondary" onClick={() => setAsk(null)}>No</Button><Button onClick={() => { const a = ask; setAsk(null); a?.yes(); }}>Yes</Button></>}
      >
        <p>{ask?.message}</p>
      </Modal>
    </section>
  );
}

export default function JobWorkScreen() {
  return <ForTypes types={['manufacturing']}><JobWork /></ForTypes>;
}
