// The shop's local users, their roles and PINs.
import { useCallback, useEffect, useState } from 'react';
import { listLocalUsers, saveLocalUser } from '../../api/settings';
import type { LocalUser } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { useUnsavedGuard } from '../../components/UnsavedLeave';
import { roleLabel } from '../../state/roles';
import { usePanelMessages } from './panelParts';
import { roleChoices, shownRole } from './settingsRules';

const newUser = (restaurant: boolean): LocalUser => ({
  id: '', name: '', role: restaurant ? 'waiter' : 'cashier', is_active: true, created_at: '', pin: '',
});

export function UsersTab({ restaurant }: { restaurant: boolean }) {
  const [rows, setRows] = useState<LocalUser[]>([]);
  const [editing, setEditing] = useState<LocalUser | null>(null);
  const [saving, setSaving] = useState(false);
  const msg = usePanelMessages();

  const reload = useCallback(() => listLocalUsers().then(setRows, msg.showError), [msg.showError]);
  useEffect(() => {
    void reload();
  }, [reload]);

  useUnsavedGuard(editing !== null, { message: "User details are not saved yet. Leave and you'll lose your changes." });

  const open = (u: LocalUser) => {
    msg.clear();
    setEditing({ ...u, pin: '' });
  };

  const save = async () => {
    if (!editing || saving) return;
    setSaving(true);
    try {
      await saveLocalUser({ ...editing, pin: editing.pin ?? '' });
      setEditing(null);
      msg.showMessage('User saved. Synced to account when online.');
      await reload();
    } catch (e) {
      msg.showError(e);
    } finally {
      setSaving(false);
    }
  };

  const columns: Column<LocalUser>[] = [
    { key: 'name', header: 'Username' },
    { key: 'role', header: 'Role', render: (u) => roleLabel(u.role) },
    { key: 'is_active', header: 'Active', render: (u) => (u.is_active ? 'Yes' : 'No') },
  ];

  const choices = roleChoices(restaurant);
  const role = editing ? shownRole(editing.role, restaurant) : '';

  return (
    <div className="settings-panel">
      {editing ? null : msg.element}
      <div className="toolbar">
        <Button variant="accent" onClick={() => open(newUser(restaurant))}>Add user</Button>
      </div>
      <DataTable columns={columns} rows={rows} rowKey={(u) => u.id} onRowClick={open} emptyText="No local users" />
      <Modal
        open={editing !== null}
        title="Local user"
        onClose={() => setEditing(null)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setEditing(null)}>Cancel</Button>
            <Button type="submit" form="user-form" loading={saving}>Save</Button>
          </>
        }
      >
        {editing ? (
          <form id="user-form" className="form-grid" onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}>
            <div className="form-wide">{msg.element}</div>
            <TextField label="Username" name="user-name" required value={editing.name} onChange={(e) => setEditing({ ...editing, name: e.target.value })} />
            <SelectField label="Role" name="user-role" value={role} onChange={(e) => setEditing({ ...editing, role: e.target.value })}>
              {choices.some((c) => c.value === role) ? null : <option value={role}>{roleLabel(role)}</option>}
              {choices.map((c) => <option key={c.value} value={c.value}>{c.label}</option>)}
            </SelectField>
            <TextField label={editing.id ? 'New PIN (optional)' : 'PIN'} name="user-pin" type="password" required={!editing.id}
              autoComplete="new-password" value={editing.pin ?? ''} onChange={(e) => setEditing({ ...editing, pin: e.target.value })} />
            <label className="check">
              <input type="checkbox" checked={editing.is_active} onChange={(e) => setEditing({ ...editing, is_active: e.target.checked })} />
              Active
            </label>
          </form>
        ) : null}
      </Modal>
    </div>
  );
}
