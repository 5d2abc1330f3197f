// The route table.
import { lazy, Suspense } from 'react';
import { createBrowserRouter, Navigate, useLocation, type RouteObject } from 'react-router';
import { InlineLoader } from '../components/InlineLoader';
import { BusinessTypeRoute, RootRoute, SetupRoleRoute, ShopLoginRoute, SignInRoute } from './StartRoutes';
import { AppGuards, AppIndex, AppLayout } from './AppLayout';
import { DashboardFrame } from './DashboardFrame';
import PosScreen from '../screens/billing/PosScreen';
import PurchasesScreen from '../screens/billing/PurchasesScreen';
import SaleForm from '../screens/billing/SaleForm';
import SaleView from '../screens/billing/SaleView';
import InvoicePreview from '../screens/printing/InvoicePreview';
import ToolsPage from '../screens/tools/ToolsPage';
import PartiesScreen from '../screens/billing/PartiesScreen';
import PaymentsScreen from '../screens/billing/PaymentsScreen';
import ItemsScreen from '../screens/catalogue/ItemsScreen';
import BatchesScreen from '../screens/distribution/BatchesScreen';
import { ForTypes } from '../screens/distribution/common';
import DispatchScreen from '../screens/distribution/DispatchScreen';
import GodownsScreen from '../screens/distribution/GodownsScreen';
import PurchaseOrdersScreen from '../screens/distribution/PurchaseOrdersScreen';
import SchemesScreen from '../screens/distribution/SchemesScreen';
import TransfersScreen from '../screens/distribution/TransfersScreen';
import BomScreen from '../screens/manufacturing/BomScreen';
import JobWorkScreen from '../screens/manufacturing/JobWorkScreen';
import ProductionScreen from '../screens/manufacturing/ProductionScreen';
import SchedulingScreen from '../screens/manufacturing/SchedulingScreen';
import FloorScreen from '../screens/restaurant/FloorScreen';
import OrderScreen from '../screens/restaurant/OrderScreen';
import RawStockScreen from '../screens/restaurant/RawStockScreen';
import SettingsScreen from '../screens/settings/SettingsScreen';
import { ErrorPage } from './ErrorPage';

const ReportsScreen = lazy(() => import('../screens/reports/ReportsScreen'));

function Reports() {
  return (
    <Suspense fallback={<div className="page"><InlineLoader label="Loading reports…" /></div>}>
      <ReportsScreen />
    </Suspense>
  );
}

/** "sales/new" goes to the sale form, keeping the query string. */
function SalesNewRedirect() {
  const { search } = useLocation();
  return <Navigate to={`/app/sales${search}`} replace />;
}

const appChildren: RouteObject[] = [
  { index: true, element: <AppIndex /> },
  { path: 'dashboard', element: <DashboardFrame /> },
  { path: 'restaurant', element: <FloorScreen /> },
  { path: 'restaurant/ticket/:orderId', element: <OrderScreen /> },
  { path: 'restaurant/:tableId', element: <OrderScreen /> },
  { path: 'parties', element: <PartiesScreen /> },
  { path: 'items', element: <ItemsScreen /> },
  { path: 'raw-stock', element: <RawStockScreen /> },
  { path: 'godowns', element: <GodownsScreen /> },
  { path: 'transfers', element: <TransfersScreen /> },
  { path: 'dispatch', element: <DispatchScreen /> },
  { path: 'batches', element: <BatchesScreen /> },
  { path: 'schemes', element: <SchemesScreen /> },
  { path: 'purchase-orders', element: <PurchaseOrdersScreen /> },
  { path: 'challans', element: <ForTypes types={['distributor']}><SaleForm fixedType="challan" key="challan" /></ForTypes> },
  { path: 'bom', element: <BomScreen /> },
  { path: 'production', element: <ProductionScreen /> },
  { path: 'scheduling', element: <SchedulingScreen /> },
  { path: 'job-work', element: <JobWorkScreen /> },
  { path: 'purchases', element: <PurchasesScreen /> },
  { path: 'pos', element: <PosScreen /> },
  { path: 'tools', element: <ToolsPage /> },
  { path: 'settings', element: <SettingsScreen /> },
  { path: 'sales/new', element: <SalesNewRedirect /> },
  { path: 'sales', element: <SaleForm key="sales" /> },
  { path: 'sales/:id', element: <SaleView /> },
  { path: 'estimates', element: <Navigate to="/app/sales?type=estimate" replace /> },
  { path: 'payments', element: <PaymentsScreen /> },
  { path: 'reports', element: <Reports /> },
  { path: 'print/:id', element: <InvoicePreview /> },
];

export const routes: RouteObject[] = [
  { path: '/', element: <RootRoute />, errorElement: <ErrorPage /> },
  { path: '/setup-role', element: <SetupRoleRoute />, errorElement: <ErrorPage /> },
  { path: '/sign-in', element: <SignInRoute />, errorElement: <ErrorPage /> },
  { path: '/shop-login', element: <ShopLoginRoute />, errorElement: <ErrorPage /> },
  { path: '/business-type', element: <BusinessTypeRoute />, errorElement: <ErrorPage /> },
  {
    path: '/app',
    element: <AppLayout />,
    errorElement: <ErrorPage />,
    children: [{ element: <AppGuards />, children: appChildren }],
  },
  { path: '*', element: <Navigate to="/" replace />, errorElement: <ErrorPage /> },
];

export function createAppRouter() {
  return createBrowserRouter(routes);
}
