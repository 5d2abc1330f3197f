import SalesDashboard from '../screens/reports/SalesDashboard';
import ServiceDashboard from '../screens/restaurant/ServiceDashboard';
import { useApp } from '../state/AppProvider';
import { businessTypeOrRetail } from '../state/businessType';

/** The dashboard: the restaurant's service dashboard, else the sales dashboard. */
export function DashboardFrame() {
  const app = useApp();
  if (businessTypeOrRetail(app.profile?.business_type) === 'restaurant') return <ServiceDashboard />;
  return <SalesDashboard />;
}
