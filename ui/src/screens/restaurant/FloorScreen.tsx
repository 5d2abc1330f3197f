import { useCallback, useEffect, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import {
  deleteDiningFloor,
  deleteDiningTable,
  getOrOpenDiningOrder,
  listDiningLayout,
  listOpenServiceOrders,
  openServiceOrder,
  saveDiningFloor,
  saveDiningTable,
  type DiningLayout,
  type DiningOrder,
  type DiningTableStatus,
} from '../../api/restaurant';
import { errorText } from '../../bridge/errors';
import { Button } from '../../components/Button';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { PageHeader } from '../../components/PageHeader';
import { tableActionHint, tableStatusKind, tableStatusLabel } from '../../format/dining';
import { formatRupees } from '../../format/format';
import { useApp } from '../../state/AppProvider';
import { hasManagerRights } from '../../state/roles';
import { printFailed } from '../billing/printStep';
import { floorMasthead, floorRemoveQuestion, nextFloorName, paidNotice, readPaidOutcome, tableDetail } from './restaurantRules';

const statusKey = (t: DiningTableStatus) => (t.floor_status ? t.floor_status.toLowerCase() : t.occupied ? 'seated' : 'free');

/** The floor register: floors, their tables, open parcels. */
export default function FloorScreen() {
  const app = useApp();
  const manager = hasManagerRights(app.shopSession, app.installRole);
  const navigate = useNavigate();
  const location = useLocation();
  const [layout, setLayout] = useState<DiningLayout | null>(null);
  const [parcels, setParcels] = useState<DiningOrder[]>([]);
  const [busy, setBusy] = useState(false);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [floorForm, setFloorForm] = useState<string | null>(null);
  const [tableForm, setTableForm] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<{ message: string; run: () => Promise<void> } | null>(null);

  const load = useCallback(async (floorId: string | null) => {
    setLoading(true);
    try {
      setLayout(await listDiningLayout(floorId));
      try {
        setParcels(await listOpenServiceOrders(null));
      } catch {
        // the last list stays
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load(null);
  }, [load]);

  // A bill just paid on the order screen: its outcome is shown here, once.
  useEffect(() => {
    const paid = readPaidOutcome(location.state);
    if (!paid) return;
    const shown = paidNotice(paid, printFailed(paid.outcome));
    setNotice(shown.notice);
    setError(shown.error);
    navigate(location.pathname, { replace: true, state: null });
  }, [location.state, location.pathname, navigate]);

  const run = async (work: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    setError('');
    setNotice('');
    try {
      await work();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const floors = layout?.floors ?? [];
  const tables = layout?.tables ?? [];
  const active = floors.find((f) => f.id === layout?.active_floor_id) ?? null;

  const openTable = (t: DiningTableStatus) =>
    run(async () => {
      const order = await getOrOpenDiningOrder(t.id);
      navigate(`/app/restaurant/ticket/${order.id}`);
    });
  const startParcel = () =>
    run(async () => {
      const order = await openServiceOrder('parcel');
      navigate(`/app/restaurant/ticket/${order.id}`);
    });
  const saveFloor = () => {
    const name = (floorForm ?? '').trim();
    if (!name) {
      setError('Enter a floor name');
      return;
    }
    void run(async () => {
      setLayout(await saveDiningFloor(name));
      setFloorForm(null);
      setNotice(`Added ${name}`);
    });
  };
  const saveTable = () => {
    const name = (tableForm ?? '').trim();
    if (!name) {
      setError('Enter a table name');
      return;
    }
    void run(async () => {
      setLayout(await saveDiningTable(name, null, active?.id ?? null));
      setTableForm(null);
      setNotice(`Added ${name}`);
    });
  };

  return (
    <section className="page restaurant-floor">
      <PageHeader
        title="Floor register"
        subtitle={loading ? 'Loading…' : floorMasthead(active?.name ?? null, tables, floors.length)}
        actions={
          <>
            <Button variant="accent" disabled={busy} onClick={() => void startParcel()}>Parcel</Button>
            <Button variant="secondary" disabled={busy} onClick={() => void load(layout?.active_floor_id ?? null)}>Refresh</Button>
          </>
        }
      />
      {error ? <div className="alert alert-danger" role="alert">{error}</div> : null}
      {notice ? <div className="alert alert-success" role="status">{notice}</div> : null}
      {parcels.length > 0 ? (
        <div className="floor-parcels">
          <span className="field-label">Open</span>
          {parcels.map((p) => (
            <button key={p.id} type="button" className="chip" disabled={busy} onClick={() => navigate(`/app/restaurant/ticket/${p.id}`)}>
              {p.customer_name?.trim() || p.table_name}
            </button>
          ))}
        </div>
      ) : null}
      <div className="floor-tabs" role="tablist" aria-label="Floors">
        {floors.map((f) => (
          <span key={f.id} className={f.id === active?.id ? 'floor-tab is-on' : 'floor-tab'}>
            <button type="button" role="tab" aria-selected={f.id === active?.id} className="chip" disabled={busy} onClick={() => void load(f.id)}>
              {f.name}{f.occupied_count > 0 ? ` (${f.occupied_count})` : ''}
            </button>
            {manager && f.id === active?.id && f.occupied_count === 0 ? (
              <button
                type="button"
                className="btn btn-ghost btn-sm"
                title={`Remove ${f.name}`}
                aria-label={`Remove ${f.name}`}
                disabled={busy}
                onClick={() =>
                  setConfirm({
                    message: floorRemoveQuestion(f.name, f.table_count),
                    run: async () => {
                      setLayout(await deleteDiningFloor(f.id));
                      setNotice(`Removed ${f.name}`);
                    },
                  })
                }
              >×</button>
            ) : null}
          </span>
        ))}
        {manager ? (
          <Button size="sm" variant="secondary" title="Add floor" disabled={busy} onClick={() => { setTableForm(null); setFloorForm(nextFloorName(floors.length)); }}>+ Floor</Button>
        ) : null}
      </div>
      {floorForm !== null ? (
        <form className="floor-form" onSubmit={(e) => { e.preventDefault(); saveFloor(); }}>
          <label className="field">
            <span className="field-label">Floor name</span>
            <input className="input" placeholder="e.g. Ground Floor, Terrace" value={floorForm} onChange={(e) => setFloorForm(e.target.value)} />
          </label>
          <Button type="submit" disabled={busy}>Save floor</Button>
          <Button variant="secondary" onClick={() => setFloorForm(null)}>Cancel</Button>
        </form>
      ) : null}
      {floors.length === 0 && floorForm === null && !loading ? (
        <p className="empty">{`No floors yet.${manager ? ' Use + Floor above, then add tables below.' : ' Ask your manager to set up the floor.'}`}</p>
      ) : null}
      {active ? (
        <table className="table floor-tables">
          <thead>
            <tr><th>Table</th><th>Status</th><th>Guests · Bill</th><th>Notes</th><th aria-label="Actions" /></tr>
          </thead>
          <tbody>
            {tables.map((t) => {
              const key = statusKey(t);
              const kind = tableStatusKind(key);
              const cls = ['floor-row', `is-${kind}`, t.pending_kot > 0 ? 'has-pending' : ''].filter(Boolean).join(' ');
              return (
                <tr key={t.id} className={cls}>
                  <td>
                    <button type="button" className="link-button" disabled={busy} onClick={() => void openTable(t)}>{t.name}</button>
                  </td>
                  <td>{tableStatusLabel(key)}</td>
                  <td>{tableDetail(t, formatRupees)}</td>
                  <td>{tableActionHint({ occupied: t.occupied, status: key, open_checks: t.open_checks, unsent_items: t.pending_kot })}</td>
                  <td>
                    {manager && !t.occupied ? (
                      <button
                        type="button"
                        className="btn btn-ghost btn-sm"
                        title={`Remove ${t.name}`}
                        aria-label={`Remove ${t.name}`}
                        disabled={busy}
                        onClick={() =>
                          setConfirm({
                            message: `Remove ${t.name}?`,
                            run: async () => {
                              setLayout(await deleteDiningTable(t.id));
                              setNotice(`Removed ${t.name}`);
                            },
                          })
                        }
                      >×</button>
                    ) : null}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      ) : null}
      {manager && active ? (
        tableForm !== null ? (
          <form className="floor-form" onSubmit={(e) => { e.preventDefault(); saveTable(); }}>
            <label className="field">
              <span className="field-label">{`New table · ${active.name}`}</span>
              <input className="input" placeholder="e.g. Table 5" value={tableForm} onChange={(e) => setTableForm(e.target.value)} />
            </label>
            <Button type="submit" disabled={busy}>Save</Button>
            <Button variant="secondary" onClick={() => setTableForm(null)}>Cancel</Button>
          </form>
        ) : (
          <Button variant="secondary" disabled={busy} onClick={() => { setFloorForm(null); setTableForm(`Table ${tables.length + 1}`); }}>+ Add table</Button>
        )
      ) : null}
      <ConfirmDialog
        open={confirm !== null}
        title="Remove"
        message={confirm?.message ?? ''}
        confirmLabel="Remove"
        onCancel={() => setConfirm(null)}
        onConfirm={() => {
          const c = confirm;
          setConfirm(null);
          if (c) void run(c.run);
        }}
      />
    </section>
  );
}
