import { useEffect, useState } from 'react';
import { listParties, saveParty } from '../../api/billing';
import { newParty } from '../../api/blanks';
import type { Party } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { NumberField, SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { Money } from '../../components/Money';
import { PageHeader } from '../../components/PageHeader';
import { PhoneField } from '../../components/PhoneField';
import { useToasts } from '../../components/Toasts';
import { isDirtyAgainst, useUnsavedGuard } from '../../components/UnsavedLeave';
import { formatAmount } from '../../format/format';
import { GST_STATES, gstStateOptionLabel } from '../../format/gst';

type Filter = 'all' | 'customer' | 'supplier' | 'both';

const LOAD_DELAY_MS = 200;

/** Customers and "both" have sale rates and a credit limit; suppliers have neither. */
const sellsTo = (type: string) => type === 'customer' || type === 'both';

export const gstinTyped = (text: string) => text.toUpperCase().slice(0, 15);

const emptyToNull = (text: string) => (text === '' ? null : text);

/** Customers and suppliers: the list, its search and filter, and the one editor. */
export default function PartiesScreen() {
  const [filter, setFilter] = useState<Filter>('all');
  const [search, setSearch] = useState('');
  const [rows, setRows] = useState<Party[]>([]);
  const [reloadTick, setReloadTick] = useState(0);
  const [editing, setEditing] = useState<Party | null>(null);
  const [snapshot, setSnapshot] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const toasts = useToasts();

  useEffect(() => {
    let live = true;
    const t = setTimeout(() => {
      listParties(filter === 'all' ? null : filter, search.trim() || null, 300).then(
        (r) => live && setRows(r),
        (e) => live && toasts.showError(e),
      );
    }, LOAD_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [filter, search, reloadTick, toasts.showError]);

  useUnsavedGuard(editing !== null && isDirtyAgainst(snapshot, editing), {
    message: "Party details are not saved yet. Leave and you'll lose your changes.",
  });

  const open = (p: Party) => {
    const copy = { ...p };
    setEditing(copy);
    setSnapshot(JSON.stringify(copy));
  };
  const close = () => {
    setEditing(null);
    setSnapshot(null);
  };
  const set = (change: Partial<Party>) => setEditing((p) => (p ? { ...p, ...change } : p));

  const save = async () => {
    if (!editing || saving) return;
    setSaving(true);
    try {
      await saveParty(editing);
      close();
      setReloadTick((t) => t + 1);
    } catch (e) {
      toasts.showError(e);
    } finally {
      setSaving(false);
    }
  };

  const columns: Column<Party>[] = [
    { key: 'name', header: 'Name' },
    { key: 'party_type', header: 'Type', width: '90px' },
    { key: 'price_mode', header: 'Rates', width: '100px', render: (p) => (p.price_mode === 'wholesale' ? 'Wholesale' : 'Retail') },
    { key: 'phone', header: 'Phone', width: '120px', render: (p) => p.phone || '—' },
    { key: 'gstin', header: 'GSTIN', width: '140px', render: (p) => p.gstin || '—' },
    { key: 'balance', header: 'Balance', width: '110px', align: 'right', render: (p) => <Money amount={p.balance} plain /> },
    {
      key: 'credit_limit', header: 'Credit limit', width: '110px', align: 'right',
      render: (p) => ((p.credit_limit ?? 0) > 0 ? <Money amount={p.credit_limit} plain /> : '—'),
    },
  ];

  return (
    <section className="page">
      <PageHeader
        title="Parties"
        subtitle="Customers and suppliers"
        actions={<Button variant="accent" onClick={() => open(newParty())}>Add party</Button>}
      />
      {toasts.element}
      <div className="toolbar">
        <input className="input" aria-label="Search parties" placeholder="Search name, phone, GSTIN…" value={search}
          onChange={(e) => setSearch(e.target.value)} />
        <select className="input toolbar-select" aria-label="Party type" value={filter} onChange={(e) => setFilter(e.target.value as Filter)}>
          <option value="all">All</option>
          <option value="customer">Customers</option>
          <option value="supplier">Suppliers</option>
          <option value="both">Both</option>
        </select>
      </div>
      <DataTable columns={columns} rows={rows} rowKey={(p) => p.id} onRowClick={open} emptyText="No parties yet" />
      <Modal
        open={editing !== null}
        title={editing?.id ? 'Edit party' : 'New party'}
        onClose={close}
        footer={
          <>
            <Button variant="secondary" onClick={close}>Cancel</Button>
            <Button type="submit" form="party-form" loading={saving}>Save</Button>
          </>
        }
      >
        {editing ? (
          <form id="party-form" className="form-grid" onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}>
            <TextField label="Name" name="party-name" value={editing.name} onChange={(e) => set({ name: e.target.value })} />
            <SelectField label="Type" name="party-type" value={editing.party_type} onChange={(e) => set({ party_type: e.target.value })}>
              <option value="customer">Customer</option>
              <option value="supplier">Supplier</option>
              <option value="both">Both</option>
            </SelectField>
            {sellsTo(editing.party_type) ? (
              <SelectField label="Sale rates" name="party-rates" value={editing.price_mode === 'wholesale' ? 'wholesale' : 'retail'}
                onChange={(e) => set({ price_mode: e.target.value })}>
                <option value="retail">Retail</option>
                <option value="wholesale">Wholesale</option>
              </SelectField>
            ) : null}
            <PhoneField label="Phone" name="party-phone" value={editing.phone ?? ''} onChange={(v) => set({ phone: emptyToNull(v) })} />
            <TextField label="Email" name="party-email" value={editing.email ?? ''} onChange={(e) => set({ email: emptyToNull(e.target.value) })} />
            <TextField label="GSTIN" name="party-gstin" maxLength={15} value={editing.gstin ?? ''}
              onChange={(e) => set({ gstin: emptyToNull(gstinTyped(e.target.value)) })} />
            <SelectField label="State" name="party-state" value={editing.state_code ?? ''} onChange={(e) => set({ state_code: emptyToNull(e.target.value) })}>
              <option value="">—</option>
              {GST_STATES.map((s) => <option key={s.code} value={s.code}>{gstStateOptionLabel(s)}</option>)}
            </SelectField>
            <div className="form-wide">
              <TextField label="Billing address" name="party-address" value={editing.billing_address ?? ''}
                onChange={(e) => set({ billing_address: emptyToNull(e.target.value) })} />
            </div>
            <NumberField kind="money" label="Opening balance" name="party-opening" value={editing.opening_balance}
              onValueChange={(v) => set({ opening_balance: v })}
              hint={editing.id ? `Current: ${formatAmount(editing.balance)}` : undefined} />
            {sellsTo(editing.party_type) ? (
              <NumberField kind="money" optional label="Credit limit" name="party-credit" value={editing.credit_limit}
                onValueChange={(v) => set({ credit_limit: v })} hint="Max outstanding for this customer (blank = no limit)" />
            ) : null}
            <TextField label="Notes" name="party-notes" value={editing.notes ?? ''} onChange={(e) => set({ notes: emptyToNull(e.target.value) })} />
          </form>
        ) : null}
      </Modal>
    </section>
  );
}
