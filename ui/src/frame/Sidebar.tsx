import { Link, useLocation, useNavigate } from 'react-router';
import { useUnsavedLeaveRegistry } from '../components/UnsavedLeave';
import { useApp } from '../state/AppProvider';
import { businessTypeOrRetail } from '../state/businessType';
import { SESSION_KEYS, sessionStore } from '../state/sessionKeys';
import { isLinkActive, sidebarLinks } from './sidebarLinks';

export function brandLogo(logoPath: string | null | undefined): string {
  return logoPath && logoPath.startsWith('data:image/') ? logoPath : '/logo.svg';
}

export function Sidebar() {
  const app = useApp();
  const location = useLocation();
  const navigate = useNavigate();
  const { guardAction } = useUnsavedLeaveRegistry();
  const isClient = app.installRole === 'client';
  const name = app.profile?.name?.trim() || 'Ledgora';
  const links = sidebarLinks(app.profile?.business_type, app.installRole, app.shopSession);

  const switchCompany = () =>
    guardAction(() => {
      void (async () => {
        await app.clearCompany();
        sessionStore.remove(SESSION_KEYS.activeShopId);
        if (isClient) {
          const type = app.shopSession?.business_type;
          if (type !== undefined && type.trim() !== '') {
            sessionStore.set(SESSION_KEYS.businessType, businessTypeOrRetail(type));
          }
          sessionStore.set(SESSION_KEYS.clientManualShopPick, '1');
          navigate('/');
        } else {
          sessionStore.remove(SESSION_KEYS.businessType);
          navigate('/business-type');
        }
      })();
    });

  return (
    <nav className="sidebar" aria-label="Main">
      <div className="sidebar-brand" title={name}>
        <img src={brandLogo(app.profile?.logo_path)} alt="" width={32} height={32} />
        <span className="sidebar-shop">{name}</span>
      </div>
      <ul className="sidebar-links">
        {links.map((l) => {
          const active = isLinkActive(l.path, location.pathname, location.search);
          return (
            <li key={l.path}>
              <Link to={l.path} className={active ? 'sidebar-link is-active' : 'sidebar-link'} aria-current={active ? 'page' : undefined}>
                {l.label}
              </Link>
            </li>
          );
        })}
      </ul>
      <div className="sidebar-footer">
        {isClient ? (
          <>
            <span className="badge">CLIENT</span>
            <span className="sidebar-user">{app.shopSession?.name || '—'}</span>
          </>
        ) : (
          <>
            {app.installRole ? <span className="badge">{app.installRole}</span> : null}
            <span className="sidebar-user">{app.account?.email}</span>
          </>
        )}
        <button type="button" className="btn btn-ghost btn-sm sidebar-switch" onClick={switchCompany}>Switch company</button>
      </div>
    </nav>
  );
}
