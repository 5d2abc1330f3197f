import { useCallback, useEffect, useState } from 'react';
import { listItems } from '../../api/catalogue';
import { createStockTransfer, listGodowns, listStockTransfers, type Godown, type StockTransfer } from '../../api/distribution';
import type { Item } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable } from '../../components/DataTable';
import { SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { todayIso } from '../../format/dates';
import { emptyQtyLine, filledLines, ForTypes, loadFailed, stockItems, type QtyLine } from './common';
import { QtyLines } from './QtyLines';

function Transfers() {
  const toasts = useToasts();
  const [rows, setRows] = useState<StockTransfer[]>([]);
  const [godowns, setGodowns] = useState<Godown[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [loadError, setLoadError] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [date, setDate] = useState(todayIso());
  const [notes, setNotes] = useState('');
  const [lines, setLines] = useState<QtyLine[]>([emptyQtyLine()]);
  const [formOpen, setFormOpen] = useState(false);
  const [viewing, setViewing] = useState<StockTransfer | null>(null);
  const [saving, setSaving] = useState(false);

  const load = useCallback(() => {
    Promise.all([listStockTransfers(), listGodowns(), listItems(null, null)]).then(
      ([ts, gs, its]) => {
        setRows(ts);
        setGodowns(gs);
        setItems(stockItems(its));
        setLoadError('');
        const source = gs.find((g) => g.is_default) ?? gs[0];
        setFrom((f) => f || source?.id || '');
        setTo((t) => t || gs.find((g) => g.id !== (source?.id ?? ''))?.id || '');
      },
      (e) => setLoadError(loadFailed(e)),
    );
  }, []);
  useEffect(load, [load]);

  const transfer = async () => {
    if (!from || !to) {
      toasts.showError('Pick source and destination godowns');
      return;
    }
    setSaving(true);
    try {
      await createStockTransfer({
        from_godown_id: from,
        to_godown_id: to,
        transfer_date: date,
        notes: notes.trim() || null,
        lines: filledLines(lines).map((l) => ({ item_id: l.item_id, qty: l.qty })),
      });
      toasts.showSuccess('Stock transferred');
      setFormOpen(false);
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

  const few = godowns.length < 2;
  return (
    <section className="page">
      <PageHeader title="Stock transfers" subtitle="Move inventory between godowns" actions={<Button disabled={few} onClick={() => setFormOpen(true)}>New transfer</Button>} />
      {toasts.element}
      {loadError ? <div className="alert alert-danger" role="alert">{loadError}</div> : null}
      {few && !loadError ? <p className="field-hint">Add at least two godowns before transferring stock.</p> : null}
      <DataTable
        rows={rows}
        rowKey={(t) => t.id}
        onRowClick={setViewing}
        emptyText="No transfers yet."
        columns={[
          { key: 'no', header: 'Transfer #', render: (t) => t.transfer_number },
          { key: 'date', header: 'Date', render: (t) => t.transfer_date },
          { key: 'route', header: 'Route', render: (t) => `${t.from_godown_name || '—'} → ${t.to_godown_name || '—'}` },
          { key: 'items', header: 'Items', render: (t) => t.lines.length },
        ]}
      />
      <Modal open={viewing !== null} title={viewing?.transfer_number || 'Transfer'} onClose={() => setViewing(null)}>
        {viewing ? (
          <>
            <p>{`${viewing.transfer_date} · ${viewing.from_godown_name || '—'} → ${viewing.to_godown_name || '—'}`}</p>
            {viewing.notes ? <p>{viewing.notes}</p> : null}
            <ul>
              {viewing.lines.map((l) => <li key={l.id}>{`${l.item_name || l.item_id} — ${l.qty}`}</li>)}
            </ul>
          </>
        ) : null}
      </Modal>
      <Modal
        open={formOpen}
        title="New stock transfer"
        wide
        onClose={() => setFormOpen(false)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setFormOpen(false)}>Cancel</Button>
            <Button loading={saving} onClick={() => void transfer()}>Transfer</Button>
          </>
        }
      >
        <SelectField label="From godown" name="from-godown" value={from} onChange={(e) => setFrom(e.target.value)}>
          {godowns.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
        </SelectField>
        <SelectField label="To godown" name="to-godown" value={to} onChange={(e) => setTo(e.target.value)}>
          {godowns.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
        </SelectField>
        <TextField label="Transfer date" name="transfer-date" type="date" required value={date} onChange={(e) => setDate(e.target.value)} />
        <TextField label="Notes" name="transfer-notes" value={notes} onChange={(e) => setNotes(e.target.value)} />
        <h3>Items</h3>
        <QtyLines lines={lines} items={items} onChange={setLines} firstChoice="Select item…" />
      </Modal>
    </section>
  );
}

export default function TransfersScreen() {
  return <ForTypes types={['distributor', 'manufacturing']}><Transfers /></ForTypes>;
}
