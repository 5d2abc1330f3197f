// The start routes: each shows the boot screen until the state is ready,
// redirects by the state, or shows its screen.
import type { ReactElement } from 'react';
import { Navigate } from 'react-router';
import { BootScreen } from './BootScreen';
import {
  decideBusinessType, decideRoot, decideSetupRole, decideShopLogin, decideSignIn, type RouteDecision,
} from './routeDecisions';
import { useApp } from '../state/AppProvider';
import { sessionStore } from '../state/sessionKeys';
import { BusinessTypeScreen } from '../screens/company/BusinessTypeScreen';
import { ClientOpener } from '../screens/company/ClientOpener';
import { RoleScreen } from '../screens/company/RoleScreen';
import { ShopLoginScreen } from '../screens/settings/ShopLoginScreen';
import { ShopPicker } from '../screens/company/ShopPicker';
import { SignInScreen } from '../screens/company/SignInScreen';

function Decided({ decision, screen }: { decision: RouteDecision; screen: () => ReactElement }) {
  if (decision.kind === 'boot') return <BootScreen message={decision.message} />;
  if (decision.kind === 'redirect') return <Navigate to={decision.to} replace />;
  return screen();
}

export function RootRoute() {
  const app = useApp();
  const d = decideRoot(app, sessionStore);
  if (d.kind === 'picker') return <ShopPicker />;
  if (d.kind === 'client-opener') return <ClientOpener />;
  return <Decided decision={d} screen={() => <ShopPicker />} />;
}

export function SetupRoleRoute() {
  return <Decided decision={decideSetupRole(useApp())} screen={() => <RoleScreen />} />;
}

export function SignInRoute() {
  return <Decided decision={decideSignIn(useApp())} screen={() => <SignInScreen />} />;
}

export function ShopLoginRoute() {
  return <Decided decision={decideShopLogin(useApp())} screen={() => <ShopLoginScreen />} />;
}

export function BusinessTypeRoute() {
  return <Decided decision={decideBusinessType(useApp(), sessionStore)} screen={() => <BusinessTypeScreen />} />;
}
