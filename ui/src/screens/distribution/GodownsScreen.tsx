import { useCallback, useEffect, useState } from 'react';
import { deleteGodown, listGodowns, saveGodown, type Godown } from '../../api/distribution';
import { Button } from '../../components/Button';
import { DataTable } from '../../components/DataTable';
import { SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { UnsavedGuard } from '../../components/UnsavedLeave';
import { useApp } from '../../state/AppProvider';
import { businessTypeOrRetail } from '../../state/businessType';
import { ForTypes, loadFailed } from './common';

const newGodown = (): Godown => ({ id: '', name: '', address: null, is_default: false, godown_kind: 'warehouse' });
const isVan = (g: Godown) => g.godown_kind === 'van';

function Godowns() {
  const app = useApp();
  const distributor = businessTypeOrRetail(app.profile?.business_type) === 'distributor';
  const toasts = useToasts();
  const [rows, setRows] = useState<Godown[]>([]);
  const [loadError, setLoadError] = useState('');
  const [edit, setEdit] = useState<{ godown: Godown; start: string } | null>(null);
  const [removing, setRemoving] = useState<Godown | null>(null);
  const [saving, setSaving] = useState(false);

  const load = useCallback(() => {
    listGodowns().then((g) => { setRows(g); setLoadError(''); }, (e) => setLoadError(loadFailed(e)));
  }, []);
  useEffect(load, [load]);

  const open = (g: Godown) => setEdit({ godown: { ...g }, start: JSON.stringify(g) });
  const patch = (p: Partial<Godown>) => setEdit((e) => (e ? { ...e, godown: { ...e.godown, ...p } } : e));
  const save = async () => {
    if (!edit || saving) return;
    setSaving(true);
    try {
      await saveGodown(edit.godown);
      toasts.showSuccess('Godown saved');
      setEdit(null);
      load();
    } catch (e) {
      toasts.showError(e);
    } finally {
      setSaving(false);
    }
  };
  const remove = async () => {
    if (!removing) return;
    try {
      await deleteGodown(removing.id);
      toasts.showSuccess('Godown deleted');
      setRemoving(null);
      load();
    } catch (e) {
      toasts.showError(e);
    }
  };

  return (
    <section className="page">
      <PageHeader title="Godowns" subtitle="Warehouses and vans" actions={<Button onClick={() => open(newGodown())}>Add godown</Button>} />
      {toasts.element}
      {loadError ? <div className="alert alert-danger" role="alert">{loadError}</div> : null}
      <DataTable
        rows={rows}
        rowKey={(g) => g.id}
        onRowClick={open}
        emptyText="No godowns yet — add your first warehouse."
        columns={[
          { key: 'name', header: 'Name', render: (g) => g.name },
          { key: 'type', header: 'Type', render: (g) => (isVan(g) ? 'Van' : 'Warehouse') },
          { key: 'address', header: 'Address', render: (g) => g.address || '—' },
          { key: 'default', header: 'Default', render: (g) => (g.is_default ? 'Yes' : '—') },
          {
            key: 'delete',
            header: '',
            render: (g) => (
              <Button size="sm" variant="ghost" onClick={(e) => { e.stopPropagation(); setRemoving(g); }}>Delete</Button>
            ),
          },
        ]}
      />
      <UnsavedGuard
        dirty={edit !== null && JSON.stringify(edit.godown) !== edit.start}
        message="Godown details are not saved yet. Leave and you'll lose your changes."
      />
      <Modal
        open={edit !== null}
        title={edit?.godown.id ? 'Edit godown' : 'New godown'}
        onClose={() => setEdit(null)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setEdit(null)}>Cancel</Button>
            <Button loading={saving} onClick={() => void save()}>Save</Button>
          </>
        }
      >
        {edit ? (
          <>
            <TextField label="Name" name="godown-name" required value={edit.godown.name} onChange={(e) => patch({ name: e.target.value })} />
            <TextField label="Address" name="godown-address" value={edit.godown.address ?? ''} onChange={(e) => patch({ address: e.target.value.trim() ? e.target.value : null })} />
            <SelectField
              label="Type"
              name="godown-kind"
              value={isVan(edit.godown) ? 'van' : 'warehouse'}
              onChange={(e) => patch(e.target.value === 'van' ? { godown_kind: 'van', is_default: false } : { godown_kind: 'warehouse' })}
            >
              <option value="warehouse">Warehouse</option>
              {distributor ? <option value="van">Van (route sales)</option> : null}
            </SelectField>
            <label className="check">
              <input type="checkbox" disabled={isVan(edit.godown)} checked={edit.godown.is_default} onChange={(e) => patch({ is_default: e.target.checked })} />
              Default godown
            </label>
          </>
        ) : null}
      </Modal>
      <Modal
        open={removing !== null}
        title="Delete godown?"
        onClose={() => setRemoving(null)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setRemoving(null)}>Cancel</Button>
            <Button variant="danger" onClick={() => void remove()}>Delete</Button>
          </>
        }
      >
        <p>{`Remove ${removing?.name ?? ''}? You cannot delete a godown that has stock history or is the only location.`}</p>
      </Modal>
    </section>
  );
}

export default function GodownsScreen() {
  return <ForTypes types={['distributor', 'manufacturing']}><Godowns /></ForTypes>;
}
