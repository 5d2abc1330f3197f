import { useCallback, useEffect, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { dashboardSummary, type DashboardSummary } from '../../api/reports';
import {
  getOrOpenDiningOrder,
  listDiningLayout,
  listKitchenQueue,
  listKitchenSentQueue,
  type DiningLayout,
  type DiningTableStatus,
  type KitchenQueueLine,
} from '../../api/restaurant';
import { Button } from '../../components/Button';
import { Money } from '../../components/Money';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { tableStatusKind, tableStatusLabel } from '../../format/dining';
import { formatDayMonth, formatQty, formatRupees } from '../../format/format';
import { useApp } from '../../state/AppProvider';
import { kitchenLineName, serviceFigures } from './restaurantRules';

const statusOf = (t: DiningTableStatus) => t.floor_status || (t.occupied ? 'seated' : 'free');
const sumQty = (lines: KitchenQueueLine[]) => lines.reduce((s, l) => s + l.quantity, 0);

/** The restaurant's dashboard: the floor at a glance, the kitchen, recent bills and top dishes. */
export default function ServiceDashboard() {
  const app = useApp();
  const navigate = useNavigate();
  const toasts = useToasts();
  const { showError } = toasts;
  const [layout, setLayout] = useState<DiningLayout | null>(null);
  const [unsent, setUnsent] = useState<KitchenQueueLine[]>([]);
  const [sent, setSent] = useState<KitchenQueueLine[]>([]);
  const [summary, setSummary] = useState<DashboardSummary | null>(null);
  const [loading, setLoading] = useState(true);
  const [opening, setOpening] = useState(false);

  const load = useCallback(async (floorId: string | null) => {
    setLoading(true);
    try {
      const [l, q, s, d] = await Promise.all([listDiningLayout(floorId), listKitchenQueue(), listKitchenSentQueue(), dashboardSummary()]);
      setLayout(l);
      setUnsent(q);
      setSent(s);
      setSummary(d);
    } catch (e) {
      showError(e);
    } finally {
      setLoading(false);
    }
  }, [showError]);
  useEffect(() => {
    void load(null);
  }, [load]);

  const floors = layout?.floors ?? [];
  const tables = layout?.tables ?? [];
  const floorName = floors.find((f) => f.id === layout?.active_floor_id)?.name ?? floors[0]?.name ?? 'Floor';
  const shop = app.profile?.name?.trim();
  const ticket = (orderId: string) => navigate(`/app/restaurant/ticket/${orderId}`);
  const openTile = async (t: DiningTableStatus) => {
    if (t.order_id) return ticket(t.order_id);
    setOpening(true);
    try {
      ticket((await getOrOpenDiningOrder(t.id)).id);
    } catch (e) {
      showError(e);
    } finally {
      setOpening(false);
    }
  };

  let kitchenState: string;
  let kitchenEmpty = '';
  if (unsent.length > 0 && sent.length > 0) kitchenState = `${formatQty(sumQty(unsent))} to send · ${formatQty(sumQty(sent))} in kitchen`;
  else if (unsent.length > 0) kitchenState = 'Not sent to kitchen yet';
  else if (sent.length > 0) kitchenState = 'All tickets sent';
  else if (tables.some((t) => t.occupied)) { kitchenState = 'Waiting for items'; kitchenEmpty = 'Open checks with nothing to send yet.'; }
  else { kitchenState = 'No open orders'; kitchenEmpty = 'No items waiting to send.'; }

  const figures = serviceFigures(tables, unsent, summary?.today_sales);

  const groups: { orderId: string; station: string; lines: KitchenQueueLine[] }[] = [];
  for (const l of sent) {
    const g = groups.find((x) => x.orderId === l.order_id);
    if (g) g.lines.push(l);
    else groups.push({ orderId: l.order_id, station: l.station, lines: [l] });
  }

  return (
    <section className="page service-dashboard">
      <PageHeader
        title="Dashboard"
        subtitle={`${shop ? `Welcome back, ${shop} · ${floorName}` : floorName}${loading ? ' · Loading…' : ''}`}
        actions={
          <>
            <Button variant="secondary" disabled={loading || opening} onClick={() => void load(layout?.active_floor_id ?? null)}>Refresh</Button>
            <Link className="btn btn-accent" to="/app/restaurant">Open Floor</Link>
          </>
        }
      />
      {toasts.element}
      <div className="dash-figures" aria-label="Service figures">
        <div className="dash-figure"><span>Open tables</span><strong>{figures.openTables}</strong></div>
        <div className="dash-figure"><span>Covers</span><strong>{figures.covers}</strong></div>
        <div className="dash-figure"><span>Bills today</span><strong><Money amount={figures.billsToday} /></strong></div>
        <div className="dash-figure"><span>Unsent KOT</span><strong>{formatQty(figures.unsentKot)}</strong></div>
      </div>
      <div className="service-grid">
        <div className="panel">
          <h2>Floor pulse</h2>
          {floors.length > 1 ? (
            <div className="floor-tabs">
              {floors.map((f) => (
                <button key={f.id} type="button" className={f.id === layout?.active_floor_id ? 'chip is-on' : 'chip'} onClick={() => void load(f.id)}>{f.name}</button>
              ))}
            </div>
          ) : null}
          <p className="field-hint">{`${tables.length} ${tables.length === 1 ? 'table' : 'tables'}`}</p>
          {tables.length === 0 ? <p>No tables yet. Add some on <Link to="/app/restaurant">Floor</Link>.</p> : null}
          <div className="table-tiles">
            {tables.map((t) => (
              <button key={t.id} type="button" className={`table-tile is-${tableStatusKind(statusOf(t))}`} disabled={opening} onClick={() => void openTile(t)}>
                <strong>{t.name}</strong>
                <span>{tableStatusLabel(statusOf(t))}</span>
                {t.occupied && t.bill_total > 0 ? <span>{formatRupees(t.bill_total)}</span> : null}
              </button>
            ))}
          </div>
          <p className="legend">
            {['free', 'seated', 'kot_pending', 'bill_ready'].map((s) => <span key={s} className={`legend-key is-${tableStatusKind(s)}`}>{tableStatusLabel(s)}</span>)}
          </p>
        </div>
        <div className="panel">
          <h2>Kitchen</h2>
          <p>{kitchenState}</p>
          {kitchenEmpty ? <p className="field-hint">{kitchenEmpty}</p> : null}
          {unsent.length > 0 ? (
            <>
              <h3>To send</h3>
              <ul>
                {unsent.map((l, i) => (
                  <li key={`${l.order_id}-${i}`}><button type="button" className="link-button" onClick={() => ticket(l.order_id)}>{`${formatQty(l.quantity)}× ${kitchenLineName(l)} · ${l.station}`}</button></li>
                ))}
              </ul>
            </>
          ) : null}
          {groups.length > 0 ? (
            <>
              <h3>Sent to kitchen</h3>
              {groups.map((g) => (
                <div key={g.orderId}>
                  <button type="button" className="link-button" onClick={() => ticket(g.orderId)}>{g.station}</button>
                  <ul>{g.lines.map((l, i) => <li key={i}>{`${formatQty(l.quantity)}× ${kitchenLineName(l)}`}</li>)}</ul>
                </div>
              ))}
            </>
          ) : null}
        </div>
        <div className="panel">
          <h2>Recent bills <Link to="/app/reports">Reports</Link></h2>
          {(summary?.recent_sales ?? []).length === 0 ? <p>No bills yet — take an order from Floor</p> : (
            <table className="table">
              <thead><tr><th>Bill</th><th>When</th><th>Amount</th></tr></thead>
              <tbody>
                {summary!.recent_sales.slice(0, 8).map((r) => (
                  <tr key={r.id}>
                    <td><strong>{r.number}</strong>{r.party_name ? ` · ${r.party_name}` : ''}</td>
                    <td>{formatDayMonth(r.date)}</td>
                    <td><Money amount={r.grand_total} plain /></td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
        <div className="panel">
          <h2>Top dishes <span className="badge">This month</span></h2>
          {(summary?.top_items ?? []).length === 0 ? <p>No dishes sold yet</p> : (
            <ol>
              {summary!.top_items.slice(0, 6).map((t) => <li key={t.name}><strong>{t.name}</strong>{` · ${formatQty(t.quantity)}`}</li>)}
            </ol>
          )}
        </div>
      </div>
    </section>
  );
}
