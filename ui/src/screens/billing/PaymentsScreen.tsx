import { useEffect, useMemo, useState } from 'react';
import { listParties, listPartyOutstandingInvoices, listPayments, listPaymentModes, savePayment } from '../../api/billing';
import type { OutstandingInvoice, Party, PaymentMode } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { NumberField, NumberInput, SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { Money } from '../../components/Money';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { useUnsavedGuard } from '../../components/UnsavedLeave';
import { todayIso } from '../../format/dates';
import { formatDate, statusWord } from '../../format/format';
import {
  allocatedTotal, allocationList, amountToSave, autoAllocate, groupModeText, groupPayments, groupReference, savedMessage,
  setAllocation, type Allocations, type PaymentGroup,
} from './paymentRules';
import { roundMoney } from '../../format/money';

type TypeFilter = 'all' | 'in' | 'out';

interface PaymentForm {
  payment_type: 'in' | 'out';
  party_id: string;
  amount: number;
  mode: string;
  reference: string;
  payment_date: string;
  notes: string;
}

const blankForm = (mode: string): PaymentForm => ({
  payment_type: 'in', party_id: '', amount: 0, mode, reference: '', payment_date: todayIso(), notes: '',
});

const orNull = (text: string) => (text.trim() === '' ? null : text);

/** Money received and paid: the list (an invoice's splits as one row) and "Record payment". */
export default function PaymentsScreen() {
  const toasts = useToasts();
  const [filter, setFilter] = useState<TypeFilter>('all');
  const [rows, setRows] = useState<PaymentGroup[]>([]);
  const [reloadTick, setReloadTick] = useState(0);
  const [parties, setParties] = useState<Party[]>([]);
  const [modes, setModes] = useState<PaymentMode[]>([]);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [form, setForm] = useState<PaymentForm>(blankForm('cash'));
  const [invoices, setInvoices] = useState<OutstandingInvoice[]>([]);
  const [allocs, setAllocs] = useState<Allocations>({});
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    // Failures of these two loads are left alone: the dialog still works without them.
    listParties(null, null, 1000).then((ps) => live && setParties(ps), () => undefined);
    listPaymentModes(true).then((ms) => {
      if (!live) return;
      setModes(ms);
      setForm((f) => (ms.length > 0 && !ms.some((m) => m.code === f.mode) ? { ...f, mode: ms[0].code } : f));
    }, () => undefined);
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    let live = true;
    listPayments(null, filter === 'all' ? null : filter).then(
      (r) => live && setRows(groupPayments(r)),
      (e) => live && toasts.showError(e),
    );
    return () => {
      live = false;
    };
  }, [filter, reloadTick, toasts.showError]);

  // The party's unpaid invoices, whenever the party or the type changes while the dialog is open.
  useEffect(() => {
    if (!dialogOpen) return;
    setAllocs({});
    if (!form.party_id) {
      setInvoices([]);
      return;
    }
    let live = true;
    listPartyOutstandingInvoices(form.party_id, form.payment_type).then(
      (r) => live && setInvoices(r),
      (e) => {
        if (!live) return;
        setInvoices([]);
        toasts.showError(e);
      },
    );
    return () => {
      live = false;
    };
  }, [dialogOpen, form.party_id, form.payment_type, toasts.showError]);

  const allocated = allocatedTotal(allocs);
  const allocatedCount = Object.keys(allocs).length;
  // While anything is allocated the amount follows the total.
  useEffect(() => {
    if (allocated > 0) setForm((f) => (f.amount === allocated ? f : { ...f, amount: allocated }));
  }, [allocated]);

  const dirty = dialogOpen && (form.amount > 0 || form.party_id !== '' || form.reference.trim() !== '' || form.notes.trim() !== '');
  useUnsavedGuard(dirty, { message: "This payment is not saved yet. Leave and you'll have to start again." });

  const set = (change: Partial<PaymentForm>) => setForm((f) => ({ ...f, ...change }));
  const reset = () => {
    setForm((f) => blankForm(f.mode));
    setInvoices([]);
    setAllocs({});
  };
  const close = () => {
    if (saving) return;
    reset();
    setDialogOpen(false);
  };

  const save = async () => {
    if (saving) return;
    const amount = amountToSave(form.amount, allocs);
    if (amount <= 0) {
      toasts.showError('Enter an amount or allocate to invoices');
      return;
    }
    const allocations = allocationList(allocs);
    setSaving(true);
    try {
      await savePayment({
        payment_type: form.payment_type,
        party_id: form.party_id || null,
        party_name: parties.find((p) => p.id === form.party_id)?.name ?? null,
        amount,
        mode: form.mode,
        reference: orNull(form.reference),
        payment_date: form.payment_date,
        notes: orNull(form.notes),
        allocations,
      });
      setDialogOpen(false);
      reset();
      toasts.showSuccess(savedMessage(allocations.length));
      setReloadTick((t) => t + 1);
    } catch (e) {
      toasts.showError(e);
    } finally {
      setSaving(false);
    }
  };

  const columns: Column<PaymentGroup>[] = useMemo(() => [
    { key: 'payment_date', header: 'Date', width: '100px', render: (g) => formatDate(g.payment_date) },
    { key: 'payment_type', header: 'Type', width: '70px', render: (g) => (g.payment_type === 'in' ? 'In' : 'Out') },
    { key: 'party_name', header: 'Party', render: (g) => g.party_name || '—' },
    { key: 'invoice_number', header: 'Invoice', width: '110px', render: (g) => g.invoice_number || '—' },
    { key: 'mode', header: 'Mode', width: '140px', render: (g) => groupModeText(g, modes) },
    { key: 'amount', header: 'Amount', width: '110px', align: 'right', render: (g) => <Money amount={g.amount} plain /> },
    { key: 'reference', header: 'Ref', width: '120px', render: groupReference },
  ], []);

  const amountHint = allocated > 0 ? 'Matches invoice allocations' : invoices.length > 0 ? 'Or allocate below to specific invoices' : undefined;

  return (
    <section className="page">
      <PageHeader title="Payments" actions={
        <Button variant="accent" onClick={() => {
          reset();
          setDialogOpen(true);
        }}>Record payment</Button>
      } />
      {toasts.element}
      <div className="toolbar">
        <select className="input toolbar-select" aria-label="Payment type" value={filter} onChange={(e) => setFilter(e.target.value as TypeFilter)}>
          <option value="all">All</option>
          <option value="in">Receipts (in)</option>
          <option value="out">Payments (out)</option>
        </select>
      </div>
      <DataTable columns={columns} rows={rows} rowKey={(g) => g.key} emptyText="No payments" renderDetails={(g) => <GroupDetails group={g} />} />
      <Modal
        open={dialogOpen}
        title="Record payment"
        wide
        onClose={close}
        footer={
          <>
            <Button variant="secondary" onClick={close} disabled={saving}>Cancel</Button>
            <Button type="submit" form="payment-form" loading={saving}>Save</Button>
          </>
        }
      >
        <form id="payment-form" onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}>
          <div className="form-grid">
            <SelectField label="Type" name="payment-type" value={form.payment_type} onChange={(e) => set({ payment_type: e.target.value as 'in' | 'out' })}>
              <option value="in">Receipt (in)</option>
              <option value="out">Payment (out)</option>
            </SelectField>
            <SelectField label="Party" name="payment-party" value={form.party_id} onChange={(e) => set({ party_id: e.target.value })}>
              <option value="">—</option>
              {parties.map((p) => <option key={p.id} value={p.id}>{p.name}</option>)}
            </SelectField>
            <NumberField label="Amount" name="payment-amount" kind="money" value={form.amount} onValueChange={(v) => set({ amount: v })} hint={amountHint} />
            <SelectField label="Mode" name="payment-mode" value={form.mode} onChange={(e) => set({ mode: e.target.value })}>
              {modes.map((m) => <option key={m.id} value={m.code}>{m.name}</option>)}
            </SelectField>
            <TextField label="Date" name="payment-date" type="date" value={form.payment_date} onChange={(e) => set({ payment_date: e.target.value })} />
            <TextField label="Reference" name="payment-reference" value={form.reference} onChange={(e) => set({ reference: e.target.value })} />
            <div className="form-wide">
              <TextField label="Notes" name="payment-notes" value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
            </div>
          </div>
          {form.party_id ? (
            <AllocationPanel
              type={form.payment_type}
              invoices={invoices}
              allocs={allocs}
              onAuto={() => setAllocs(autoAllocate(form.amount, invoices))}
              onClear={() => setAllocs({})}
              onSet={(inv, v) => setAllocs((a) => setAllocation(a, inv, v))}
              allocated={allocated}
              allocatedCount={allocatedCount}
            />
          ) : null}
        </form>
      </Modal>
    </section>
  );
}

function AllocationPanel({ type, invoices, allocs, onAuto, onClear, onSet, allocated, allocatedCount }: {
  type: 'in' | 'out';
  invoices: OutstandingInvoice[];
  allocs: Allocations;
  onAuto: () => void;
  onClear: () => void;
  onSet: (inv: OutstandingInvoice, value: number) => void;
  allocated: number;
  allocatedCount: number;
}) {
  return (
    <section className="allocation" aria-label="Allocation">
      <div className="allocation-head">
        <h3>{type === 'in' ? 'Allocate to sales' : 'Allocate to purchases'}</h3>
        <Button variant="secondary" size="sm" onClick={onAuto}>Auto allocate</Button>
        <Button variant="ghost" size="sm" onClick={onClear} disabled={allocatedCount === 0}>Clear</Button>
      </div>
      {invoices.length === 0 ? (
        <p className="field-hint">No unpaid invoices for this party.</p>
      ) : (
        <table className="table table-dense">
          <thead><tr><th>Invoice</th><th>Date</th><th className="num">Due</th><th className="num">Apply</th><th /></tr></thead>
          <tbody>
            {invoices.map((inv) => {
              const cap = roundMoney(inv.balance_amount);
              const value = allocs[inv.id] ?? 0;
              return (
                <tr key={inv.id}>
                  <td>{`${inv.invoice_number} · ${statusWord(inv.status)}`}</td>
                  <td>{formatDate(inv.invoice_date)}</td>
                  <td className="num"><Money amount={inv.balance_amount} plain /></td>
                  <td className="num">
                    <NumberInput className="input allocation-input" kind="money" max={cap}
                      aria-label={`Apply to ${inv.invoice_number}`} value={value} onValueChange={(v) => onSet(inv, v)} />
                  </td>
                  <td><Button variant="ghost" size="sm" aria-label={`Full ${inv.invoice_number}`} onClick={() => onSet(inv, inv.balance_amount)}>Full</Button></td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <p className="field-hint">
        {allocatedCount > 0 ? (
          <>Allocated <Money amount={allocated} plain />{` across ${allocatedCount} ${allocatedCount === 1 ? 'invoice' : 'invoices'}`}</>
        ) : 'Leave Apply blank to record as an on-account payment (party balance only).'}
      </p>
    </section>
  );
}

function GroupDetails({ group }: { group: PaymentGroup }) {
  const title = group.invoice_number ? `Payments for ${group.invoice_number}` : 'Payment details';
  return (
    <div className="detail">
      <h3>{group.splits.length > 1 ? `${title} · ${group.splits.length} modes` : title}</h3>
      <table className="table table-dense">
        <thead><tr><th>Mode</th><th className="num">Amount</th><th>Date</th><th>Reference</th><th>Notes</th></tr></thead>
        <tbody>
          {group.splits.map((s) => (
            <tr key={s.id}>
              <td>{s.mode}</td><td className="num"><Money amount={s.amount} plain /></td><td>{formatDate(s.payment_date)}</td>
              <td>{s.reference || '—'}</td><td>{s.notes || '—'}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
