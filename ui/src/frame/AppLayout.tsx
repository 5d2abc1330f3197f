import { Navigate, Outlet, useLocation } from 'react-router';
import { UnsavedLeaveProvider } from '../components/UnsavedLeave';
import { useApp } from '../state/AppProvider';
import { landingRoute } from '../state/roles';
import { BootScreen } from './BootScreen';
import { decideAppLayout, guardAppPath } from './routeDecisions';
import { Sidebar } from './Sidebar';

/** The /app element: the shell of an open shop, or the way to one. */
export function AppLayout() {
  const app = useApp();
  const decision = decideAppLayout(app);
  if (decision.kind === 'boot') return <BootScreen message={decision.message} />;
  if (decision.kind === 'redirect') return <Navigate to={decision.to} replace />;
  return (
    <UnsavedLeaveProvider>
      <div className="app-shell">
        <Sidebar />
        <main className="app-main">
          <Outlet />
        </main>
      </div>
    </UnsavedLeaveProvider>
  );
}

/** The guards of the /app children, outermost first. */
export function AppGuards() {
  const app = useApp();
  const location = useLocation();
  const to = guardAppPath(location.pathname, app.profile?.business_type, app.installRole, app.shopSession);
  if (to) return <Navigate to={to} replace />;
  return <Outlet />;
}

/** /app itself goes to the landing route of the open shop. */
export function AppIndex() {
  const app = useApp();
  return <Navigate to={landingRoute(app.profile?.business_type, app.installRole, app.shopSession)} replace />;
}
