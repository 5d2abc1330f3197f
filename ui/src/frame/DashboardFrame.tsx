import { PageHeader } from '../components/PageHeader';
import SalesDashboard from '../screens/reports/SalesDashboard';
import { useApp } from '../state/AppProvider';
import { businessTypeOrRetail } from '../state/businessType';

/** The dashboard: the sales dashboard, or the restaurant's frame until its service dashboard comes. */
export function DashboardFrame() {
  const app = useApp();
  if (businessTypeOrRetail(app.profile?.business_type) !== 'restaurant') return <SalesDashboard />;
  const name = app.profile?.name?.trim() || 'Ledgora';
  return (
    <section className="page">
      <PageHeader title="Dashboard" subtitle={name} />
    </section>
  );
}
