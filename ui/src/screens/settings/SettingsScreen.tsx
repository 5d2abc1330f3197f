// The settings screen: the shop's configuration in tabs.
import { useEffect, useState } from 'react';
import { PageHeader } from '../../components/PageHeader';
import { useUnsavedLeaveRegistry } from '../../components/UnsavedLeave';
import { useApp } from '../../state/AppProvider';
import { BackupTab } from './BackupTab';
import { BillLookTab } from './BillLookTab';
import { BusinessTab } from './BusinessTab';
import { ClearDataTab } from './ClearDataTab';
import { CouponsTab } from './CouponsTab';
import { PaymentModesTab } from './PaymentModesTab';
import { PrintersTab } from './PrintersTab';
import { settingsTabs, shownTab, type SettingsTab } from './settingsRules';
import { SyncTab } from './SyncTab';
import { UsersTab } from './UsersTab';

export default function SettingsScreen() {
  const app = useApp();
  const businessType = app.profile?.business_type ?? '';
  const restaurant = businessType.trim().toLowerCase() === 'restaurant';
  const tabs = settingsTabs(app.installRole, businessType);
  const [wanted, setWanted] = useState<SettingsTab>('business');
  const tab = shownTab(tabs, wanted);
  const { guardAction } = useUnsavedLeaveRegistry();
  // a tab no longer offered (the role or the business type changed) gives way to the first one
  useEffect(() => {
    if (tab !== wanted) setWanted(tab);
  }, [tab, wanted]);

  return (
    <section className="page settings">
      <PageHeader title="Settings" subtitle={restaurant ? 'Shop setup, printers, sync & backup' : 'Company configuration'} />
      <div className="report-tabs" role="tablist" aria-label="Settings">
        {tabs.map((t) => (
          <button
            key={t.key} type="button" role="tab" aria-selected={t.key === tab} className={t.key === tab ? 'chip is-on' : 'chip'}
            onClick={() => guardAction(() => setWanted(t.key))}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={tabs.find((t) => t.key === tab)?.label}>
        {tab === 'business' ? <BusinessTab /> : null}
        {tab === 'invoice' ? <BillLookTab /> : null}
        {tab === 'printers' ? <PrintersTab /> : null}
        {tab === 'users' ? <UsersTab restaurant={restaurant} /> : null}
        {tab === 'payments' ? <PaymentModesTab /> : null}
        {tab === 'coupons' ? <CouponsTab /> : null}
        {tab === 'sync' ? <SyncTab /> : null}
        {tab === 'backup' ? <BackupTab /> : null}
        {tab === 'data' ? <ClearDataTab /> : null}
      </div>
    </section>
  );
}
