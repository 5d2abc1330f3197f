import { useCallback, useEffect, useState } from 'react';
import { Link } from 'react-router';
import { seedSampleData } from '../../api/catalogue';
import { manufacturingDashboard } from '../../api/manufacturing';
import { dashboardSummary } from '../../api/reports';
import type { DashboardSummary, ManufacturingDashboard } from '../../api/types';
import { Button } from '../../components/Button';
import { Money } from '../../components/Money';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { formatDayMonth, formatQty, countOf, statusWord } from '../../format/format';
import { useApp } from '../../state/AppProvider';
import { businessTypeOrRetail } from '../../state/businessType';
import { dayBars, sampleDataText } from './dashboardRules';

/** The sales dashboard of every shop but a restaurant. */
export default function SalesDashboard() {
  const app = useApp();
  const kind = businessTypeOrRetail(app.profile?.business_type);
  const factory = kind === 'manufacturing';
  const noPos = kind === 'distributor' || factory;
  const toasts = useToasts();
  const [summary, setSummary] = useState<DashboardSummary | null>(null);
  const [mfg, setMfg] = useState<ManufacturingDashboard | null>(null);
  const [seeding, setSeeding] = useState(false);

  const load = useCallback(async () => {
    try {
      setSummary(await dashboardSummary());
      if (factory) setMfg(await manufacturingDashboard());
    } catch (e) {
      toasts.showError(e);
    }
  }, [factory, toasts.showError]);

  useEffect(() => {
    void load();
  }, [load]);

  const seed = async () => {
    setSeeding(true);
    try {
      await seedSampleData();
      await load();
    } catch (e) {
      toasts.showError(e);
    } finally {
      setSeeding(false);
    }
  };

  const s = summary;
  const bars = dayBars(s?.days ?? []);
  const recent = s?.recent_sales ?? [];
  const top = s?.top_items ?? [];
  const orders = mfg?.open_orders ?? [];

  return (
    <section className="page dashboard">
      <PageHeader
        title="Dashboard"
        subtitle={app.profile?.name?.trim() || 'Ledgora'}
        actions={
          <>
            {noPos ? null : <Link className="btn btn-accent" to="/app/pos">Open POS</Link>}
            <Link className={noPos ? 'btn btn-accent' : 'btn btn-secondary'} to="/app/sales">{noPos ? 'New invoice' : 'New sale'}</Link>
          </>
        }
      />
      {toasts.element}
      <div className="dash-today">
        <span>Today's sales</span>
        <strong><Money amount={s?.today_sales ?? 0} /></strong>
        <span className="dash-count">
          {factory ? `${countOf(s?.invoice_count ?? 0, 'invoice')} · ${mfg?.open_mo_count ?? 0} open MO` : `${countOf(s?.invoice_count ?? 0, 'invoice')} on file`}
        </span>
      </div>
      <div className="dash-figures">
        {([['Total sales', s?.total_sales], ['Purchases', s?.total_purchase], ['Receivables', s?.receivables], ['Payables', s?.payables]] as const).map(([label, v]) => (
          <div className="dash-figure" key={label}>
            <span>{label}</span>
            <strong><Money amount={v ?? 0} /></strong>
          </div>
        ))}
      </div>
      {s && s.invoice_count === 0 ? (
        <div className="dash-panel dash-sample">
          <h2>Start with sample data</h2>
          <p>{sampleDataText(kind)}</p>
          <Button onClick={() => void seed()} loading={seeding}>Seed sample data</Button>
        </div>
      ) : null}
      {bars.length > 0 ? (
        <div className="dash-panel">
          <h2>Sales vs purchases · last 14 days</h2>
          <div className="dash-legend"><span className="dash-key-sales">Sales</span><span className="dash-key-purchases">Purchases</span></div>
          <div className="dash-chart">
            {bars.map((b) => (
              <div className="dash-col" key={b.date} title={b.tooltip}>
                <div className="dash-bars">
                  <span className="dash-bar-sales" style={{ height: `${b.salesPct}%` }} />
                  <span className="dash-bar-purchases" style={{ height: `${b.purchasesPct}%` }} />
                </div>
                <span className="dash-day">{b.label}</span>
              </div>
            ))}
          </div>
        </div>
      ) : null}
      <div className="dash-row">
        <div className="dash-panel">
          <h2>Recent sales</h2>
          {recent.length === 0 ? <p>No sales yet</p> : (
            <ul className="dash-list" aria-label="Recent sales">
              {recent.map((r) => (
                <li key={r.id}>
                  <Link to={`/app/sales/${encodeURIComponent(r.id)}`}><strong>{r.number}</strong></Link>
                  <span>{`${formatDayMonth(r.date)}${r.party_name ? ` · ${r.party_name}` : ''}`}</span>
                  <Money amount={r.grand_total} plain />
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="dash-panel">
          {factory ? (
            <>
              <h2>Open manufacturing orders</h2>
              {orders.length === 0 ? <p>No open MOs</p> : (
                <ul className="dash-list">
                  {orders.map((o) => (
                    <li key={o.id}><strong>{o.order_number}</strong><span>{`${o.finished_item_name} · ×${o.qty_planned} · ${statusWord(o.status)}`}</span></li>
                  ))}
                </ul>
              )}
              <p>{`Low raw · ${countOf(mfg?.low_raw_count ?? 0, 'item')}${(mfg?.in_progress_count ?? 0) > 0 ? ` · ${mfg!.in_progress_count} in progress` : ''}`}</p>
              <Link className="btn btn-secondary btn-sm" to="/app/production">Open production</Link>
            </>
          ) : (
            <>
              <h2>Top selling · this month</h2>
              {top.length === 0 ? <p>No sales this month</p> : (
                <ol className="dash-list">
                  {top.map((t, i) => (
                    <li key={`${t.name}-${i}`}>
                      <span>{i + 1}</span><strong>{t.name}</strong><span>{` · ${formatQty(t.quantity)} sold`}</span><Money amount={t.amount} plain />
                    </li>
                  ))}
                </ol>
              )}
              <p>{`Low stock · ${countOf(s?.low_stock_count ?? 0, 'item')}`}</p>
            </>
          )}
        </div>
      </div>
    </section>
  );
}
