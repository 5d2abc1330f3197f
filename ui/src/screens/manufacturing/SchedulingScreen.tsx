import { useCallback, useEffect, useState } from 'react';
import {
  capacityLoadReport,
  deleteScheduleEntry,
  listProductionOrders,
  listScheduleEntries,
  listWorkCenterCapacities,
  listWorkCenters,
  saveScheduleEntry,
  saveWorkCenterCapacity,
  suggestScheduleFromOpenMos,
  type CapacityLoadRow,
  type NewScheduleEntry,
  type ProductionOrder,
  type ScheduleEntry,
  type WorkCenter,
  type WorkCenterCapacity,
} from '../../api/manufacturing';
import { Button } from '../../components/Button';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { DataTable } from '../../components/DataTable';
import { NumberField, NumberTextField, SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { todayIso } from '../../format/dates';
import { ForTypes, loadFailed } from '../distribution/common';
import { addDaysIso, barPlacement, daysInView, overloadByDay, planDates, suggestedText } from './schedulingRules';
import { useReloadingAction } from './useReloadingAction';

type Tab = 'plan' | 'gantt' | 'capacity';
const TABS: [Tab, string][] = [['plan', 'Plan (MPS)'], ['gantt', 'Gantt'], ['capacity', 'Capacity']];

interface PlanForm {
  id: string | null;
  title: string;
  order_id: string;
  work_center_id: string;
  operation_id: string | null;
  start_date: string;
  end_date: string;
  minutes: string;
  notes: string;
}

const newPlan = (): PlanForm => {
  const today = todayIso();
  return { id: null, title: '', order_id: '', work_center_id: '', operation_id: null, start_date: today, end_date: today, minutes: '60', notes: '' };
};
const planOf = (e: ScheduleEntry): PlanForm => ({
  id: e.id, title: e.title, order_id: e.order_id ?? '', work_center_id: e.work_center_id ?? '', operation_id: e.operation_id,
  start_date: e.start_date, end_date: e.end_date, minutes: String(e.planned_minutes), notes: e.notes ?? '',
});
const num = (t: string) => (Number.isFinite(Number(t)) && t.trim() !== '' ? Number(t) : 0);

function Scheduling() {
  const toasts = useToasts();
  const { showError } = toasts;
  const [from, setFrom] = useState(todayIso);
  const [to, setTo] = useState(() => addDaysIso(todayIso(), 13));
  const [tab, setTab] = useState<Tab>('plan');
  const [entries, setEntries] = useState<ScheduleEntry[]>([]);
  const [capacities, setCapacities] = useState<WorkCenterCapacity[]>([]);
  const [hours, setHours] = useState<Record<string, number>>({});
  const [centers, setCenters] = useState<WorkCenter[]>([]);
  const [orders, setOrders] = useState<ProductionOrder[]>([]);
  const [loadRows, setLoadRows] = useState<CapacityLoadRow[]>([]);
  const [loadError, setLoadError] = useState('');
  const [plan, setPlan] = useState<PlanForm | null>(null);
  const [asking, setAsking] = useState<'delete' | 'suggest' | null>(null);

  // The lists do not depend on the tab: reloading them on a tab switch would
  // reset hours the user is already typing.
  const loadLists = useCallback(() => {
    Promise.all([listScheduleEntries(from, to), listWorkCenterCapacities(), listWorkCenters(), listProductionOrders()]).then(
      ([es, cs, wcs, os]) => {
        setEntries(es);
        setCapacities(cs);
        setHours({});
        setCenters(wcs.filter((w) => w.is_active));
        setOrders(os.filter((o) => o.status === 'draft' || o.status === 'in_progress'));
        setLoadError('');
      },
      (e) => setLoadError(loadFailed(e)),
    );
  }, [from, to]);
  const loadReport = useCallback(() => {
    if (tab === 'capacity') {
      capacityLoadReport(from, to).then(setLoadRows, (e) => { setLoadRows([]); showError(loadFailed(e)); });
    }
  }, [from, to, tab, showError]);
  useEffect(loadLists, [loadLists]);
  useEffect(loadReport, [loadReport]);
  const load = () => {
    loadLists();
    loadReport();
  };

  const days = daysInView(from, to);
  const { busy, act } = useReloadingAction(load, toasts.showError);

  const savePlan = () => {
    if (!plan) return;
    const entry: NewScheduleEntry = {
      id: plan.id,
      title: plan.title.trim(),
      order_id: plan.order_id || null,
      work_center_id: plan.work_center_id || null,
      operation_id: plan.operation_id,
      start_date: plan.start_date,
      end_date: plan.end_date,
      planned_minutes: num(plan.minutes),
      notes: plan.notes.trim() || null,
    };
    void act(async () => {
      await saveScheduleEntry(entry);
      toasts.showSuccess(plan.id ? 'Plan updated' : 'Plan created');
      setPlan(null);
    });
  };
  const saveHours = (c: WorkCenterCapacity) => {
    const v = hours[c.work_center_id] ?? c.hours_per_day;
    if (!(v > 0)) return;
    void act(async () => {
      await saveWorkCenterCapacity(c.work_center_id, v);
      toasts.showSuccess('Capacity saved');
    });
  };

  const strip = overloadByDay(loadRows, days);
  const busyRows = loadRows.filter((r) => r.planned_minutes > 0 || r.overload_minutes > 0);

  return (
    <section className="page">
      <PageHeader
        title="Scheduling"
        subtitle="MPS plan bars, timeline, and work-center capacity — does not change stock or MO complete"
        actions={(
          <>
            <Button variant="secondary" loading={busy} onClick={() => setAsking('suggest')}>Suggest from open MOs</Button>
            <Button onClick={() => setPlan(newPlan())}>New plan</Button>
          </>
        )}
      />
      {toasts.element}
      {loadError ? <div className="alert alert-danger" role="alert">{loadError}</div> : null}
      <div className="form-grid">
        <TextField label="From" name="sched-from" type="date" value={from} onChange={(e) => e.target.value && setFrom(e.target.value)} />
        <TextField label="To" name="sched-to" type="date" value={to} onChange={(e) => e.target.value && setTo(e.target.value)} />
      </div>
      <div className="report-tabs" role="tablist" aria-label="Schedule views">
        {TABS.map(([k, label]) => (
          <button key={k} type="button" role="tab" aria-selected={tab === k} className={tab === k ? 'chip is-on' : 'chip'} onClick={() => setTab(k)}>{label}</button>
        ))}
      </div>

      {tab === 'plan' ? (
        <DataTable
          rows={entries}
          rowKey={(e) => e.id}
          onRowClick={(e) => setPlan(planOf(e))}
          emptyText="No plan bars in this range. Suggest from open MOs or add a plan."
          columns={[
            { key: 'title', header: 'Plan', render: (e) => e.title },
            { key: 'mo', header: 'MO', render: (e) => e.order_number || '—' },
            { key: 'wc', header: 'Work center', render: (e) => e.work_center_name || '—' },
            { key: 'dates', header: 'Dates', render: (e) => planDates(e) },
            { key: 'min', header: 'Minutes', align: 'right', render: (e) => Math.round(e.planned_minutes) },
          ]}
        />
      ) : null}

      {tab === 'gantt' ? (entries.length === 0 ? <p className="empty-note">No plan bars in this range.</p> : (
        <div className="gantt" role="table" aria-label="Gantt" style={{ gridTemplateColumns: `180px repeat(${days.length}, minmax(28px, 1fr))` }}>
          <div className="gantt-head" role="columnheader">Plan</div>
          {days.map((d) => <div key={d} className="gantt-head gantt-day" role="columnheader" title={d}>{d.slice(-2)}</div>)}
          {entries.map((e) => {
            const at = barPlacement(e, from, days.length);
            return (
              <div key={e.id} className="gantt-row" role="row">
                <button type="button" className="link-button" onClick={() => setPlan(planOf(e))}>{e.title}</button>
                <div className="gantt-track" style={{ gridColumn: `2 / span ${days.length}` }}>
                  {at ? (
                    <div className="gantt-bar" style={{ left: `${at.left}%`, width: `${at.width}%` }} title={`${e.start_date} → ${e.end_date} · ${Math.round(e.planned_minutes)} min`} />
                  ) : null}
                </div>
              </div>
            );
          })}
        </div>
      )) : null}

      {tab === 'capacity' ? (
        <>
          {capacities.length === 0 ? <p className="empty-note">Add work centers under Job work first.</p> : (
            <div className="qty-lines capacity-list">
              {capacities.map((c) => (
                <div key={c.work_center_id} className="qty-line">
                  <strong>{c.work_center_name}</strong>
                  <NumberField
                    label="Hours / day"
                    name={`hours-${c.work_center_id}`}
                    aria-label={`Hours / day of ${c.work_center_name}`}
                    places={2}
                    min={0.5}
                    step={0.5}
                    value={hours[c.work_center_id] ?? c.hours_per_day}
                    onValueChange={(v) => setHours((h) => ({ ...h, [c.work_center_id]: v }))}
                    onBlur={() => saveHours(c)}
                  />
                </div>
              ))}
            </div>
          )}
          {loadRows.length === 0 ? <p className="empty-note">No capacity load in range (need work centers + plan bars with a work center).</p> : (
            <>
              <h3>Daily overload</h3>
              <div className="overload-strip">
                {strip.map((d) => (
                  <div key={d.date} className={d.minutes > 0 ? 'overload-cell is-over' : 'overload-cell'} title={d.minutes > 0 ? `${d.date}: +${d.minutes} min over capacity` : `${d.date}: within capacity`}>
                    <span>{d.date.slice(-2)}</span>
                    <strong>{d.minutes > 0 ? `+${d.minutes}m` : 'ok'}</strong>
                  </div>
                ))}
              </div>
              <DataTable
                rows={busyRows}
                rowKey={(r) => `${r.date}-${r.work_center_id}`}
                emptyText="All days within capacity."
                columns={[
                  { key: 'date', header: 'Date', render: (r) => r.date },
                  { key: 'wc', header: 'Work center', render: (r) => r.work_center_name },
                  { key: 'avail', header: 'Available', align: 'right', render: (r) => `${Math.round(r.available_minutes)}m` },
                  { key: 'plan', header: 'Planned', align: 'right', render: (r) => `${Math.round(r.planned_minutes)}m` },
                  { key: 'over', header: 'Overload', align: 'right', render: (r) => (r.overload_minutes > 0 ? `+${Math.round(r.overload_minutes)}m` : '—') },
                ]}
              />
            </>
          )}
        </>
      ) : null}

      <Modal
        open={plan !== null}
        title={plan?.id ? 'Edit plan' : 'New plan'}
        onClose={() => setPlan(null)}
        footer={(
          <>
            {plan?.id ? <Button variant="danger" disabled={busy} onClick={() => setAsking('delete')}>Delete</Button> : null}
            <Button loading={busy} onClick={savePlan}>Save</Button>
            <Button variant="secondary" onClick={() => setPlan(null)}>Cancel</Button>
          </>
        )}
      >
        {plan ? (
          <>
            <TextField label="Title" name="plan-title" required value={plan.title} onChange={(e) => setPlan({ ...plan, title: e.target.value })} />
            <SelectField label="Production order (optional)" name="plan-order" value={plan.order_id} onChange={(e) => setPlan({ ...plan, order_id: e.target.value })}>
              <option value="">—</option>
              {orders.map((o) => <option key={o.id} value={o.id}>{`${o.order_number} · ${o.finished_item_name}`}</option>)}
            </SelectField>
            <SelectField label="Work center" name="plan-wc" value={plan.work_center_id} onChange={(e) => setPlan({ ...plan, work_center_id: e.target.value })}>
              <option value="">—</option>
              {centers.map((w) => <option key={w.id} value={w.id}>{w.name}</option>)}
            </SelectField>
            <div className="qty-line">
              <TextField label="Start" name="plan-start" type="date" required value={plan.start_date} onChange={(e) => setPlan({ ...plan, start_date: e.target.value })} />
              <TextField label="End" name="plan-end" type="date" required value={plan.end_date} onChange={(e) => setPlan({ ...plan, end_date: e.target.value })} />
            </div>
            <NumberTextField kind="whole" label="Planned minutes" name="plan-minutes" min={0} value={plan.minutes} onTextChange={(t) => setPlan({ ...plan, minutes: t })} />
            <TextField label="Notes" name="plan-notes" value={plan.notes} onChange={(e) => setPlan({ ...plan, notes: e.target.value })} />
          </>
        ) : null}
      </Modal>
      <ConfirmDialog
        open={asking === 'delete'}
        title="Remove plan"
        message="Remove this plan bar?"
        confirmLabel="Remove"
        onCancel={() => setAsking(null)}
        onConfirm={() => {
          setAsking(null);
          const id = plan?.id;
          if (id) void act(async () => {
            await deleteScheduleEntry(id);
            toasts.showSuccess('Plan removed');
            setPlan(null);
          });
        }}
      />
      <ConfirmDialog
        open={asking === 'suggest'}
        title="Suggest plan bars"
        message="Create plan bars from open MOs that have no schedule yet? Existing bars are left alone."
        confirmLabel="Suggest"
        onCancel={() => setAsking(null)}
        onConfirm={() => {
          setAsking(null);
          void act(async () => {
            const made = await suggestScheduleFromOpenMos();
            toasts.showSuccess(suggestedText(made.length));
          });
        }}
      />
    </section>
  );
}

export default function SchedulingScreen() {
  return <ForTypes types={['manufacturing']}><Scheduling /></ForTypes>;
}
