// Emptying the shop's business data, or deleting the shop for good.
import { useState } from 'react';
import { flushSync } from 'react-dom';
import { useNavigate } from 'react-router';
import { clearCompanyData, deleteShop } from '../../api/company';
import { Button } from '../../components/Button';
import { TextField } from '../../components/Fields';
import { useUnsavedGuard } from '../../components/UnsavedLeave';
import { useApp } from '../../state/AppProvider';
import { useConfirmStep, usePanelMessages } from './panelParts';
import { confirmationTyped } from './settingsRules';

const CLEAR_QUESTION =
  'This will delete invoices, parties, items, and payments. Your current shop is saved as a cloud backup first (if you are signed in). Continue?';
const DELETE_QUESTION =
  'Permanently delete this shop on this PC and in the cloud? You cannot undo this. All invoices, parties, items, and the cloud store schema will be removed. Continue?';

export function ClearDataTab() {
  const app = useApp();
  const navigate = useNavigate();
  const [clearName, setClearName] = useState('');
  const [deleteName, setDeleteName] = useState('');
  const [busy, setBusy] = useState(false);
  const msg = usePanelMessages();
  const confirm = useConfirmStep();

  useUnsavedGuard(confirmationTyped(clearName) || confirmationTyped(deleteName), {
    message: 'Typed confirmation will be cleared if you leave this page.',
  });

  const shopName = app.profile?.name ?? '';
  const named = (label: string) => (shopName ? `${label} (${shopName})` : label);

  const clear = () =>
    confirm.ask('Clear company data', CLEAR_QUESTION, 'Clear data', () => {
      void (async () => {
        setBusy(true);
        msg.clear();
        try {
          await clearCompanyData(clearName);
          setClearName('');
          msg.showMessage('Company data cleared. Your previous shop is kept as a cloud backup. Live sync now uses this empty shop. Local and Drive auto-backup are off.');
        } catch (e) {
          msg.showError(e);
        } finally {
          setBusy(false);
        }
      })();
    });

  const remove = () =>
    confirm.ask('Delete shop permanently', DELETE_QUESTION, 'Delete shop', () => {
      void (async () => {
        setBusy(true);
        msg.clear();
        try {
          const answer = await deleteShop(deleteName);
          // the guard lets go before the route changes
          flushSync(() => setDeleteName(''));
          msg.showMessage(answer.message);
          await app.clearCompany();
          await app.refreshCompanies().catch(() => undefined);
          navigate('/', { replace: true });
        } catch (e) {
          msg.showError(e);
          setBusy(false);
        }
      })();
    });

  return (
    <div className="settings-panel">
      {msg.element}
      <section className="danger-zone">
        <TextField label={named('Type company name to confirm')} name="clear-confirm" required value={clearName}
          onChange={(e) => setClearName(e.target.value)} />
        <Button variant="danger" disabled={busy || !confirmationTyped(clearName)} onClick={clear}>Clear company data</Button>
      </section>
      <section className="danger-zone">
        <h3>Delete shop permanently</h3>
        <TextField label={named('Type shop name to confirm delete')} name="delete-confirm" required value={deleteName}
          onChange={(e) => setDeleteName(e.target.value)} />
        <Button variant="danger" disabled={busy || !confirmationTyped(deleteName)} onClick={remove}>Delete shop permanently</Button>
      </section>
      {confirm.element}
    </div>
  );
}
