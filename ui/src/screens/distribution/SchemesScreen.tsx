import { useCallback, useEffect, useState } from 'react';
import { deleteScheme, listSchemes, saveScheme, type Scheme } from '../../api/distribution';
import { Button } from '../../components/Button';
import { DataTable } from '../../components/DataTable';
import { NumberField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { ForTypes, loadFailed, useRecordEditor } from './common';

const newScheme = (): Scheme => ({
  id: '', name: '', scheme_type: 'qty_discount', min_qty: 10, discount_pct: 5, item_id: null, party_id: null, starts_on: null, ends_on: null, is_active: true,
});

function Schemes() {
  const toasts = useToasts();
  const [rows, setRows] = useState<Scheme[]>([]);
  const [loadError, setLoadError] = useState('');

  const load = useCallback(() => {
    listSchemes(false).then((s) => { setRows(s); setLoadError(''); }, (e) => setLoadError(loadFailed(e)));
  }, []);
  useEffect(load, [load]);

  const { edit, setEdit, patch, saving, save, remove } = useRecordEditor<Scheme>({
    save: saveScheme,
    remove: deleteScheme,
    savedText: 'Scheme saved',
    reload: load,
    toasts,
  });

  return (
    <section className="page">
      <PageHeader title="Schemes" subtitle="Quantity discounts applied on sale lines" actions={<Button onClick={() => setEdit(newScheme())}>Add scheme</Button>} />
      {toasts.element}
      {loadError ? <div className="alert alert-danger" role="alert">{loadError}</div> : null}
      <DataTable
        rows={rows}
        rowKey={(s) => s.id}
        onRowClick={(s) => setEdit({ ...s })}
        emptyText="No schemes yet."
        columns={[
          { key: 'name', header: 'Scheme', render: (s) => s.name },
          { key: 'min', header: 'Min qty', align: 'right', render: (s) => s.min_qty },
          { key: 'pct', header: 'Discount %', align: 'right', render: (s) => s.discount_pct },
          { key: 'active', header: 'Active', render: (s) => (s.is_active ? 'Yes' : 'No') },
        ]}
      />
      <Modal
        open={edit !== null}
        title={edit?.id ? 'Edit scheme' : 'New scheme'}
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
            <TextField label="Name" name="scheme-name" required value={edit.name} onChange={(e) => patch({ name: e.target.value })} />
            <NumberField kind="qty" label="Min qty" name="scheme-min" min={1} value={edit.min_qty} onValueChange={(v) => patch({ min_qty: v })} />
            <NumberField kind="percent" label="Discount %" name="scheme-pct" min={0} value={edit.discount_pct} onValueChange={(v) => patch({ discount_pct: v })} />
            <TextField label="Valid from" name="scheme-from" type="date" value={edit.starts_on ?? ''} onChange={(e) => patch({ starts_on: e.target.value || null })} />
            <TextField label="Valid to" name="scheme-to" type="date" value={edit.ends_on ?? ''} onChange={(e) => patch({ ends_on: e.target.value || null })} />
            <label className="check">
              <input type="checkbox" checked={edit.is_active} onChange={(e) => patch({ is_active: e.target.checked })} />
              Active
            </label>
          </>
        ) : null}
      </Modal>
    </section>
  );
}

export default function SchemesScreen() {
  return <ForTypes types={['distributor']}><Schemes /></ForTypes>;
}
