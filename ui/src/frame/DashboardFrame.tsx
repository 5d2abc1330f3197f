import { PageHeader } from '../components/PageHeader';
import { useApp } from '../state/AppProvider';

/** The dashboard's frame: title and the shop's name. */
export function DashboardFrame() {
  const app = useApp();
  const name = app.profile?.name?.trim() || 'Ledgora';
  return (
    <section className="page">
      <PageHeader title="Dashboard" subtitle={name} />
    </section>
  );
}
