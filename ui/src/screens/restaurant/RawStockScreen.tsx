import { useCallback, useEffect, useState } from 'react';
import { Navigate } from 'react-router';
import { newItem } from '../../api/blanks';
import { adjustStock, deleteItem, listItems, saveItem } from '../../api/catalogue';
import { seedRestaurantRawStock } from '../../api/rawStock';
import { getUnits } from '../../api/settings';
import type { Item, ItemUnit } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { Button } from '../../components/Button';
import { DataTable } from '../../components/DataTable';
import { NumberField, SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { UnsavedGuard } from '../../components/UnsavedLeave';
import { formatRupees } from '../../format/format';
import { roundMoney } from '../../format/money';
import { useApp } from '../../state/AppProvider';
import { businessTypeOrRetail } from '../../state/businessType';

const KITCHEN_UNITS = ['KG', 'G', 'LTR', 'PCS', 'BOX', 'DOZ'];

function RawStock() {
  const toasts = useToasts();
  const [rows, setRows] = useState<Item[]>([]);
  const [units, setUnits] = useState<ItemUnit[]>([]);
  const [search, setSearch] = useState('');
  const [error, setError] = useState('');
  const [edit, setEdit] = useState<{ item: Item; start: string } | null>(null);
  const [removing, setRemoving] = useState<Item | null>(null);
  const [restock, setRestock] = useState<{ item: Item; qty: number; note: string } | null>(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback((text: string) => {
    Promise.all([listItems(text.trim() || null, 'raw'), getUnits()]).then(
      ([its, us]) => { setRows(its.filter((i) => (i.item_kind || 'dish') === 'raw')); setUnits(us); },
      (e) => setError(errorText(e)),
    );
  }, []);
  useEffect(() => {
    const t = setTimeout(() => load(search), 200);
    return () => clearTimeout(t);
  }, [search, load]);

  const choices = units.filter((u) => KITCHEN_UNITS.includes(u.short.toUpperCase()));
  const defaultUnit = (choices.find((u) => u.short.toUpperCase() === 'KG') ?? choices[0])?.id ?? null;
  const unitShortOf = (id: string | null) => units.find((u) => u.id === id)?.short || 'PCS';

  const act = async (work: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    setError('');
    try {
      await work();
      load(search);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const openEdit = (item: Item) => setEdit({ item: { ...item }, start: JSON.stringify(item) });
  const patch = (p: Partial<Item>) => setEdit((e) => (e ? { ...e, item: { ...e.item, ...p } } : e));
  const save = () => {
    if (!edit) return;
    const name = edit.item.name.trim();
    if (!name) return setError('Ingredient name is required');
    if (rows.some((r) => r.id !== edit.item.id && r.name.trim().toLowerCase() === name.toLowerCase())) {
      return setError('An ingredient with this name already exists');
    }
    void act(async () => {
      await saveItem({ ...edit.item, item_kind: 'raw', unit_id: edit.item.unit_id ?? defaultUnit });
      setEdit(null);
      toasts.showSuccess('Ingredient saved');
    });
  };
  const seed = () =>
    act(async () => {
      const n = await seedRestaurantRawStock();
      toasts.showSuccess(n > 0 ? `Added ${n} sample ingredients` : 'Sample ingredients refreshed (already in raw stock)');
    });

  return (
    <section className="page">
      <PageHeader
        title="Raw stock"
        subtitle="Kitchen ingredients — linked in dish recipes, deducted when tickets are paid"
        actions={
          <>
            {rows.length === 0 ? <Button variant="secondary" disabled={busy} onClick={() => void seed()}>Load sample ingredients</Button> : null}
            <Button onClick={() => openEdit(newItem({ item_type: 'product', item_kind: 'raw', unit_id: defaultUnit }))}>Add ingredient</Button>
          </>
        }
      />
      {toasts.element}
      {error ? <div className="alert alert-danger" role="alert">{error}</div> : null}
      <input className="input" aria-label="Search ingredients" placeholder="Search ingredients…" value={search} onChange={(e) => setSearch(e.target.value)} />
      <DataTable
        rows={rows}
        rowKey={(i) => i.id}
        emptyText="No raw ingredients yet. Add items here, or load sample ingredients to get started."
        columns={[
          { key: 'name', header: 'Ingredient', render: (i) => i.name },
          { key: 'unit', header: 'Unit', render: (i) => unitShortOf(i.unit_id) },
          { key: 'stock', header: 'Stock', align: 'right', render: (i) => i.stock_qty },
          { key: 'cost', header: 'Cost / unit', align: 'right', render: (i) => formatRupees(i.purchase_price) },
          { key: 'value', header: 'Value', align: 'right', render: (i) => formatRupees(roundMoney(i.stock_qty * i.purchase_price)) },
          {
            key: 'actions',
            header: '',
            render: (i) => (
              <>
                <Button size="sm" variant="ghost" onClick={() => openEdit(i)}>Edit</Button>
                <Button size="sm" variant="ghost" onClick={() => setRestock({ item: i, qty: 0, note: '' })}>Restock</Button>
                <Button size="sm" variant="ghost" onClick={() => setRemoving(i)}>Delete</Button>
              </>
            ),
          },
        ]}
      />
      {rows.length === 0 ? <Button variant="secondary" disabled={busy} onClick={() => void seed()}>Load sample ingredients</Button> : null}
      <UnsavedGuard dirty={edit !== null && JSON.stringify(edit.item) !== edit.start} message="Ingredient details are not saved yet. Leave and you'll lose your changes." />
      <Modal
        open={edit !== null}
        title={edit?.item.id ? `Edit — ${edit.item.name}` : 'Add ingredient'}
        onClose={() => setEdit(null)}
        footer={<><Button variant="secondary" onClick={() => setEdit(null)}>Cancel</Button><Button loading={busy} onClick={save}>Save</Button></>}
      >
        {edit ? (
          <>
            {error ? <div className="alert alert-danger" role="alert">{error}</div> : null}
            <TextField label="Name" name="raw-name" value={edit.item.name} onChange={(e) => patch({ name: e.target.value })} />
            <SelectField label="Unit" name="raw-unit" value={edit.item.unit_id ?? ''} onChange={(e) => patch({ unit_id: e.target.value || null })}>
              <option value="">—</option>
              {choices.map((u) => <option key={u.id} value={u.id}>{`${u.name} (${u.short})`}</option>)}
            </SelectField>
            <NumberField kind="money" label="Purchase price" name="raw-price" min={0} value={edit.item.purchase_price} onValueChange={(v) => patch({ purchase_price: v })} />
            {edit.item.id ? (
              <TextField label="Current stock" name="raw-current" readOnly value={`${edit.item.stock_qty} ${unitShortOf(edit.item.unit_id)}`} />
            ) : (
              <NumberField kind="qty" label="Opening stock" name="raw-opening" min={0} value={edit.item.opening_stock} onValueChange={(v) => patch({ opening_stock: v })} />
            )}
            <NumberField kind="qty" label="Low stock alert" name="raw-low" optional min={0} value={edit.item.low_stock_alert} onValueChange={(v) => patch({ low_stock_alert: v })} />
          </>
        ) : null}
      </Modal>
      <Modal
        open={removing !== null}
        title="Delete ingredient?"
        onClose={() => setRemoving(null)}
        footer={<><Button variant="secondary" onClick={() => setRemoving(null)}>Cancel</Button><Button variant="danger" loading={busy} onClick={() => {
          const r = removing;
          if (r) void act(async () => { await deleteItem(r.id); setRemoving(null); toasts.showSuccess('Ingredient removed'); });
        }}>Delete</Button></>}
      >
        <p>{`Remove ${removing?.name ?? ''}? Dishes using it in recipes will stop deducting this item.`}</p>
      </Modal>
      <Modal
        open={restock !== null}
        title={`Restock — ${restock?.item.name ?? ''}`}
        onClose={() => setRestock(null)}
        footer={<><Button variant="secondary" onClick={() => setRestock(null)}>Cancel</Button><Button loading={busy} onClick={() => {
          const r = restock;
          if (r) void act(async () => { await adjustStock(r.item.id, r.qty, r.note.trim() || null); setRestock(null); toasts.showSuccess('Stock updated'); });
        }}>Update stock</Button></>}
      >
        {restock ? (
          <>
            <p>{`Current: ${restock.item.stock_qty} ${unitShortOf(restock.item.unit_id)}`}</p>
            <NumberField kind="qty" label="Add quantity" name="restock-qty" min={0} value={restock.qty} onValueChange={(v) => setRestock({ ...restock, qty: v })} />
            <TextField label="Note" name="restock-note" value={restock.note} onChange={(e) => setRestock({ ...restock, note: e.target.value })} />
          </>
        ) : null}
      </Modal>
    </section>
  );
}

export default function RawStockScreen() {
  const app = useApp();
  if (businessTypeOrRetail(app.profile?.business_type) !== 'restaurant') return <Navigate to="/app/items" replace />;
  return <RawStock />;
}
