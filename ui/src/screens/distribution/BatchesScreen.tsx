import { useCallback, useEffect, useState } from 'react';
import { listItems } from '../../api/catalogue';
import { deleteItemBatch, listGodowns, listItemBatches, saveItemBatch, type Godown, type ItemBatch } from '../../api/distribution';
import type { Item } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable } from '../../components/DataTable';
import { NumberField, SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { formatDate } from '../../format/format';
import { ForTypes, loadFailed, useRecordEditor } from './common';

const newBatch = (): ItemBatch => ({ id: '', item_id: '', batch_no: '', mfg_date: null, expiry_date: null, godown_id: null, qty: 0 });

function Batches() {
  const toasts = useToasts();
  const [rows, setRows] = useState<ItemBatch[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [godowns, setGodowns] = useState<Godown[]>([]);
  const [loadError, setLoadError] = useState('');

  const load = useCallback(() => {
    Promise.all([listItemBatches(), listItems(null, null), listGodowns()]).then(
      ([bs, its, gs]) => {
        setRows(bs.filter((b) => b.qty > 0));
        setItems(its.filter((i) => i.is_active !== false));
        setGodowns(gs);
        setLoadError('');
      },
      (e) => setLoadError(loadFailed(e)),
    );
  }, []);
  useEffect(load, [load]);

  const { edit, setEdit, patch, saving, save, remove } = useRecordEditor<ItemBatch>({
    save: saveItemBatch,
    remove: deleteItemBatch,
    savedText: 'Batch saved',
    reload: load,
    toasts,
  });

  return (
    <section className="page">
      <PageHeader title="Batches" subtitle="Batch numbers with manufacturing and expiry dates" actions={<Button onClick={() => setEdit(newBatch())}>Add batch</Button>} />
      {toasts.element}
      {loadError ? <div className="alert alert-danger" role="alert">{loadError}</div> : null}
      <DataTable
        rows={rows}
        rowKey={(b) => b.id}
        onRowClick={(b) => setEdit({ ...b })}
        emptyText="No batches yet."
        columns={[
          { key: 'batch', header: 'Batch', render: (b) => b.batch_no },
          { key: 'item', header: 'Item', render: (b) => b.item_name || b.item_id },
          { key: 'expiry', header: 'Expiry', render: (b) => (b.expiry_date ? formatDate(b.expiry_date) : '—') },
          { key: 'godown', header: 'Godown', render: (b) => b.godown_name || '—' },
          { key: 'qty', header: 'Qty', align: 'right', render: (b) => b.qty },
        ]}
      />
      <Modal
        open={edit !== null}
        title={edit?.id ? 'Edit batch' : 'New batch'}
        onClose={() => setEdit(null)}
        footer={
          <>
            {edit?.id ? <Button variant="danger" onClick={() => void remove()}>Delete</Button> : null}
            <Button variant="secondary" onClick={() => setEdit(null)}>Cancel</Button>
            <Button loading={saving} onClick={() => void save()}>Save</Button>
          </>
        }
      >
        {edit ? (
          <>
            <SelectField label="Item" name="batch-item" required value={edit.item_id} onChange={(e) => patch({ item_id: e.target.value })}>
              <option value="">Select item…</option>
              {items.map((i) => <option key={i.id} value={i.id}>{i.name}</option>)}
            </SelectField>
            <TextField label="Batch no." name="batch-no" required value={edit.batch_no} onChange={(e) => patch({ batch_no: e.target.value })} />
            <TextField label="Mfg date" name="batch-mfg" type="date" value={edit.mfg_date ?? ''} onChange={(e) => patch({ mfg_date: e.target.value || null })} />
            <TextField label="Expiry date" name="batch-expiry" type="date" value={edit.expiry_date ?? ''} onChange={(e) => patch({ expiry_date: e.target.value || null })} />
            <SelectField label="Godown" name="batch-godown" value={edit.godown_id ?? ''} onChange={(e) => patch({ godown_id: e.target.value || null })}>
              <option value="">—</option>
              {godowns.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
            </SelectField>
            <NumberField kind="qty" label="Qty" name="batch-qty" min={0} value={edit.qty} onValueChange={(v) => patch({ qty: v })} />
          </>
        ) : null}
      </Modal>
    </section>
  );
}

export default function BatchesScreen() {
  return <ForTypes types={['distributor']}><Batches /></ForTypes>;
}
