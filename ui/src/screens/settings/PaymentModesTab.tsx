// The payment modes offered when bills are paid.
import { useCallback, useEffect, useState } from 'react';
import { listPaymentModes, savePaymentMode, setPaymentModeActive } from '../../api/billing';
import type { PaymentMode } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { useUnsavedGuard } from '../../components/UnsavedLeave';
import { usePanelMessages } from './panelParts';

export function PaymentModesTab() {
  const [rows, setRows] = useState<PaymentMode[]>([]);
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const msg = usePanelMessages();

  const reload = useCallback(() => listPaymentModes(null).then(setRows, msg.showError), [msg.showError]);
  useEffect(() => {
    void reload();
  }, [reload]);

  useUnsavedGuard(adding && name.trim() !== '', { message: "New payment mode is not saved yet. Leave and you'll lose it." });

  const toggle = async (m: PaymentMode) => {
    setBusy(true);
    try {
      await setPaymentModeActive(m.id, !m.is_active);
      await reload();
    } catch (e) {
      msg.showError(e);
    } finally {
      setBusy(false);
    }
  };

  const add = async () => {
    const trimmed = name.trim();
    if (trimmed === '' || busy) return;
    setBusy(true);
    try {
      await savePaymentMode(trimmed);
      setName('');
      setAdding(false);
      msg.showMessage('Payment mode added');
      await reload();
    } catch (e) {
      msg.showError(e);
    } finally {
      setBusy(false);
    }
  };

  const columns: Column<PaymentMode>[] = [
    { key: 'name', header: 'Name' },
    { key: 'code', header: 'Code' },
    { key: 'is_system', header: 'System', render: (m) => (m.is_system ? 'Yes' : '') },
    {
      key: 'is_active', header: 'Active',
      render: (m) => (
        <label className="check">
          <input type="checkbox" aria-label={`${m.name} active`} checked={m.is_active} disabled={busy} onChange={() => void toggle(m)} />
          {m.is_active ? 'On' : 'Off'}
        </label>
      ),
    },
  ];

  return (
    <div className="settings-panel">
      {adding ? null : msg.element}
      <div className="toolbar">
        <Button variant="accent" onClick={() => {
          msg.clear();
          setAdding(true);
        }}>Add payment mode</Button>
      </div>
      <DataTable columns={columns} rows={rows} rowKey={(m) => m.id} emptyText="No payment modes" />
      <Modal
        open={adding}
        title="Add payment mode"
        onClose={() => setAdding(false)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setAdding(false)}>Cancel</Button>
            <Button type="submit" form="mode-form" loading={busy}>Save</Button>
          </>
        }
      >
        <form id="mode-form" onSubmit={(e) => {
          e.preventDefault();
          void add();
        }}>
          {msg.element}
          <TextField label="Name" name="mode-name" required placeholder="e.g. Paytm" value={name} onChange={(e) => setName(e.target.value)}
            hint="Code is generated from the name automatically." />
        </form>
      </Modal>
    </div>
  );
}
