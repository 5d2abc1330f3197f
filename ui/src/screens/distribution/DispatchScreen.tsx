import { useCallback, useEffect, useState } from 'react';
import { listItems } from '../../api/catalogue';
import { closeVanDispatch, createVanDispatch, listGodowns, listVanDispatches, type Godown, type VanDispatch } from '../../api/distribution';
import type { Item } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable } from '../../components/DataTable';
import { NumberField, SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { todayIso } from '../../format/dates';
import { emptyQtyLine, filledLines, ForTypes, loadFailed, stockItems, type QtyLine } from './common';
import { QtyLines } from './QtyLines';
import { statusWord } from '../../format/format';

function Dispatch() {
  const toasts = useToasts();
  const [rows, setRows] = useState<VanDispatch[]>([]);
  const [godowns, setGodowns] = useState<Godown[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [loadError, setLoadError] = useState('');
  const [warehouse, setWarehouse] = useState('');
  const [van, setVan] = useState('');
  const [date, setDate] = useState(todayIso());
  const [salesman, setSalesman] = useState('');
  const [route, setRoute] = useState('');
  const [notes, setNotes] = useState('');
  const [lines, setLines] = useState<QtyLine[]>([emptyQtyLine()]);
  const [formOpen, setFormOpen] = useState(false);
  const [closing, setClosing] = useState<{ dispatch: VanDispatch; returns: Record<string, number> } | null>(null);
  const [saving, setSaving] = useState(false);

  const load = useCallback(() => {
    Promise.all([listVanDispatches(), listGodowns(), listItems(null, null)]).then(
      ([ds, gs, its]) => {
        setRows(ds);
        setGodowns(gs);
        setItems(stockItems(its));
        setLoadError('');
        const whs = gs.filter((g) => g.godown_kind !== 'van');
        const def = gs.find((g) => g.is_default && g.godown_kind !== 'van');
        setWarehouse((w) => w || def?.id || whs[0]?.id || '');
        setVan((v) => v || gs.find((g) => g.godown_kind === 'van')?.id || '');
      },
      (e) => setLoadError(loadFailed(e)),
    );
  }, []);
  useEffect(load, [load]);

  const warehouses = godowns.filter((g) => g.godown_kind !== 'van');
  const vans = godowns.filter((g) => g.godown_kind === 'van');

  const loadVan = async () => {
    if (!warehouse || !van) {
      toasts.showError('Pick warehouse and van godowns');
      return;
    }
    if (vans.length === 0) {
      toasts.showError('Create a Van godown first (Godowns → Type: Van)');
      return;
    }
    setSaving(true);
    try {
      await createVanDispatch({
        warehouse_godown_id: warehouse,
        van_godown_id: van,
        salesman: salesman.trim() || null,
        route_notes: route.trim() || null,
        dispatch_date: date,
        notes: notes.trim() || null,
        lines: filledLines(lines).map((l) => ({ item_id: l.item_id, qty_loaded: l.qty })),
      });
      toasts.showSuccess('Van loaded — record sales from the van godown, then close dispatch');
      setFormOpen(false);
      setSalesman('');
      setRoute('');
      setNotes('');
      setDate(todayIso());
      setLines([emptyQtyLine()]);
      load();
    } catch (e) {
      toasts.showError(e);
    } finally {
      setSaving(false);
    }
  };

  const closeDispatch = async () => {
    if (!closing) return;
    setSaving(true);
    try {
      await closeVanDispatch({
        dispatch_id: closing.dispatch.id,
        lines: closing.dispatch.lines.map((l) => ({ line_id: l.id, qty_returned: closing.returns[l.id] ?? 0 })),
      });
      toasts.showSuccess('Dispatch closed — unsold stock returned to warehouse');
      setClosing(null);
      load();
    } catch (e) {
      toasts.showError(e);
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="page">
      <PageHeader
        title="Van dispatch"
        subtitle="Load stock onto a van for route sales; close to return unsold qty"
        actions={<Button onClick={() => setFormOpen(true)}>New dispatch</Button>}
      />
      {toasts.element}
      {loadError ? <div className="alert alert-danger" role="alert">{loadError}</div> : null}
      {vans.length === 0 && !loadError ? <p className="field-hint">Create a Van godown first (Godowns → Type: Van) before loading a dispatch.</p> : null}
      <DataTable
        rows={rows}
        rowKey={(d) => d.id}
        emptyText="No van dispatches yet"
        columns={[
          { key: 'no', header: 'Dispatch #', render: (d) => d.dispatch_number },
          { key: 'date', header: 'Date', render: (d) => d.dispatch_date },
          { key: 'load', header: 'Load', render: (d) => `${d.warehouse_godown_name || '—'} → ${d.van_godown_name || '—'}` },
          { key: 'salesman', header: 'Salesman', render: (d) => d.salesman || '—' },
          { key: 'status', header: 'Status', render: (d) => <span className={d.status === 'closed' ? 'badge badge-word badge-success' : 'badge badge-word badge-warning'}>{statusWord(d.status)}</span> },
          {
            key: 'close',
            header: '',
            render: (d) =>
              d.status === 'open' ? (
                <Button size="sm" variant="secondary" onClick={() => setClosing({ dispatch: d, returns: Object.fromEntries(d.lines.map((l) => [l.id, l.qty_returned])) })}>Close</Button>
              ) : null,
          },
        ]}
      />
      <Modal
        open={formOpen}
        title="Load van"
        wide
        onClose={() => setFormOpen(false)}
        footer={
          <>
            <Button variant="secondary" disabled={saving} onClick={() => setFormOpen(false)}>Cancel</Button>
            <Button loading={saving} disabled={vans.length === 0} onClick={() => void loadVan()}>Load van</Button>
          </>
        }
      >
        <SelectField label="Warehouse" name="dispatch-warehouse" value={warehouse} onChange={(e) => setWarehouse(e.target.value)}>
          {warehouses.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
        </SelectField>
        <SelectField label="Van godown" name="dispatch-van" value={van} onChange={(e) => setVan(e.target.value)}>
          {vans.length === 0 ? <option value="">No van godowns</option> : vans.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
        </SelectField>
        <TextField label="Date" name="dispatch-date" type="date" value={date} onChange={(e) => setDate(e.target.value)} />
        <TextField label="Salesman" name="dispatch-salesman" value={salesman} onChange={(e) => setSalesman(e.target.value)} />
        <TextField label="Route / beat" name="dispatch-route" value={route} onChange={(e) => setRoute(e.target.value)} />
        <TextField label="Notes" name="dispatch-notes" value={notes} onChange={(e) => setNotes(e.target.value)} />
        <h3>Items to load</h3>
        <QtyLines lines={lines} items={items} onChange={setLines} firstChoice="Pick item…" removeAlways />
      </Modal>
      <Modal
        open={closing !== null}
        title="Close dispatch — return unsold stock"
        onClose={() => setClosing(null)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setClosing(null)}>Cancel</Button>
            <Button loading={saving} onClick={() => void closeDispatch()}>Close dispatch</Button>
          </>
        }
      >
        <p>Enter returned quantity per line. Sold qty stays on the van (record via Sale from van godown).</p>
        {closing?.dispatch.lines.map((l) => (
          <div key={l.id} className="qty-line">
            <span>{l.item_name || l.item_id}</span>
            <NumberField kind="qty"
              label={`Return (loaded ${l.qty_loaded})`}
              name={`return-${l.id}`}
              min={0}
              max={l.qty_loaded}
              value={closing.returns[l.id] ?? 0}
              onValueChange={(v) => setClosing((c) => (c ? { ...c, returns: { ...c.returns, [l.id]: v } } : c))}
            />
          </div>
        ))}
      </Modal>
    </section>
  );
}

export default function DispatchScreen() {
  return <ForTypes types={['distributor']}><Dispatch /></ForTypes>;
}
