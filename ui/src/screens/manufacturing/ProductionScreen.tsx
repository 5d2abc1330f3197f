import { useCallback, useEffect, useState } from 'react';
import { listItems } from '../../api/catalogue';
import { listGodowns, type Godown } from '../../api/distribution';
import {
  cancelProductionOrder,
  completeProductionOperation,
  completeProductionOrder,
  createProductionOrder,
  issueProductionMaterials,
  listBomSummaries,
  listProductionOrders,
  listShopFloorOperations,
  receiveProductionOutput,
  scanProductionBarcode,
  startProductionOperation,
  type BomSummary,
  type ProductionOrder,
  type ShopFloorOperation,
} from '../../api/manufacturing';
import type { Item } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable } from '../../components/DataTable';
import { SelectField, TextField, NumberTextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { todayIso } from '../../format/dates';
import { ForTypes, itemLabel, loadFailed } from '../distribution/common';
import { costingLines } from './productionRules';
import { useReloadingAction } from './useReloadingAction';
import { statusWord } from '../../format/format';

const num = (t: string) => (Number.isFinite(Number(t)) && t.trim() !== '' ? Number(t) : 0);
const active = (o: ProductionOrder) => o.status === 'draft' || o.status === 'in_progress';
const statusClass = (s: string) => (s === 'completed' ? 'badge badge-word badge-success' : s === 'cancelled' ? 'badge badge-word badge-danger' : 'badge badge-word badge-warning');

type BoardFilter = 'all' | 'pending' | 'started' | 'completed';
const BOARD_COLUMNS: [string, string][] = [['pending', 'Pending'], ['started', 'In progress'], ['completed', 'Done']];

function Production() {
  const toasts = useToasts();
  const [orders, setOrders] = useState<ProductionOrder[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [summaries, setSummaries] = useState<BomSummary[]>([]);
  const [godowns, setGodowns] = useState<Godown[]>([]);
  const [loadError, setLoadError] = useState('');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [form, setForm] = useState<{ good: string; qty: string; date: string; godown: string; notes: string } | null>(null);
  const [worker, setWorker] = useState('');
  const [reject, setReject] = useState('0');
  const [qcNotes, setQcNotes] = useState('');
  const [ask, setAsk] = useState<{ message: string; yes: () => void } | null>(null);
  const [tab, setTab] = useState<'orders' | 'board'>('orders');
  const [ops, setOps] = useState<ShopFloorOperation[]>([]);
  const [filter, setFilter] = useState<BoardFilter>('all');
  const [scan, setScan] = useState('');

  const load = useCallback(() => {
    Promise.all([listProductionOrders(), listItems(null, null), listBomSummaries(), listGodowns(), listShopFloorOperations()]).then(
      ([os, its, ss, gs, fl]) => {
        setOrders(os);
        setOps(fl);
        setItems(its.filter((i) => i.is_active !== false));
        setSummaries(ss);
        setGodowns(gs);
        setLoadError('');
      },
      (e) => setLoadError(loadFailed(e)),
    );
  }, []);
  useEffect(load, [load]);

  const linesOf = (id: string) => summaries.find((s) => s.finished_item_id === id)?.line_count ?? 0;
  const producible = items.filter((i) => ['fg', 'semi'].includes((i.item_kind || 'fg').toLowerCase()) && linesOf(i.id) > 0);
  const selected = orders.find((o) => o.id === selectedId) ?? null;
  const defaultGodown = () => (godowns.find((g) => g.is_default) ?? godowns[0])?.id ?? '';

  const { busy, act } = useReloadingAction(load, toasts.showError);
  const confirmThen = (message: string, work: () => Promise<void>) => setAsk({ message, yes: () => void act(work) });

  const create = () => {
    if (!form) return;
    if (!form.good) return toasts.showError('Pick a finished good');
    const qty = Number(form.qty);
    if (!(Number.isFinite(qty) && qty > 0)) return toasts.showError('Quantity must be positive');
    void act(async () => {
      await createProductionOrder({
        finished_item_id: form.good,
        qty_planned: qty,
        order_date: form.date,
        godown_id: form.godown || null,
        notes: form.notes.trim() || null,
        worker_name: worker.trim() || null,
      });
      toasts.showSuccess('Production order created');
      setForm(null);
      setWorker('');
    });
  };
  const afterReceive = (o: ProductionOrder, word: string) => {
    toasts.showSuccess(`${o.order_number} ${word}`);
    setSelectedId(o.id);
    setReject('0');
    setQcNotes('');
  };
  const r = num(reject);
  const workerFor = (fallback: string | null) => worker.trim() || fallback || null;
  const opName = (o: ProductionOrder, id: string) => o.operations.find((x) => x.id === id)?.name ?? 'operation';
  const runOpFromOrder = (order: ProductionOrder, opId: string, done: boolean) => void act(async () => {
    const o = done
      ? await completeProductionOperation(opId, workerFor(order.worker_name))
      : await startProductionOperation(opId, workerFor(order.worker_name));
    setSelectedId(o.id);
    toasts.showSuccess(`${done ? 'Completed' : 'Started'}: ${opName(o, opId)}`);
  });
  const runOpFromBoard = (op: ShopFloorOperation, done: boolean) => void act(async () => {
    if (done) await completeProductionOperation(op.id, workerFor(op.worker_name));
    else await startProductionOperation(op.id, workerFor(op.worker_name));
    toasts.showSuccess(`${done ? 'Completed' : 'Started'} ${op.name} on ${op.order_number}`);
  });
  const submitScan = (order: ProductionOrder) => {
    const code = scan.trim();
    if (code === '') return;
    void act(async () => {
      const res = await scanProductionBarcode(order.id, code, r, qcNotes.trim() || null);
      setSelectedId(res.order.id);
      toasts.showSuccess(res.message);
      setScan('');
      if (res.action === 'receive') {
        setReject('0');
        setQcNotes('');
      }
    });
  };
  const shownOps = ops.filter((o) => filter === 'all' || o.status === filter);
  const opButtons = (status: string, run: (done: boolean) => void) => (status === 'pending' ? (
    <>
      <Button size="sm" variant="secondary" disabled={busy} onClick={() => run(false)}>Start</Button>
      <Button size="sm" variant="secondary" disabled={busy} onClick={() => run(true)}>Done</Button>
    </>
  ) : status === 'started' ? <Button size="sm" variant="secondary" disabled={busy} onClick={() => run(true)}>Complete</Button> : null);

  return (
    <section className="page">
      <PageHeader
        title="Production"
        subtitle="Shop floor — issue materials, run ops, receive finished goods"
        actions={<Button disabled={producible.length === 0} onClick={() => setForm({ good: '', qty: '1', date: todayIso(), godown: defaultGodown(), notes: '' })}>New MO</Button>}
      />
      {toasts.element}
      {loadError ? <div className="alert alert-danger" role="alert">{loadError}</div> : null}
      <div className="report-tabs" role="tablist" aria-label="Production views">
        {([['orders', 'Orders'], ['board', 'Ops board']] as const).map(([k, label]) => (
          <button key={k} type="button" role="tab" aria-selected={tab === k} className={tab === k ? 'chip is-on' : 'chip'} onClick={() => setTab(k)}>{label}</button>
        ))}
      </div>
      {tab === 'board' ? (
        <>
          <div className="form-grid">
            <TextField label="Worker (for Start / Done)" name="board-worker" placeholder="Optional" value={worker} onChange={(e) => setWorker(e.target.value)} />
            <SelectField label="Show" name="board-filter" value={filter} onChange={(e) => setFilter(e.target.value as BoardFilter)}>
              <option value="all">All open MO ops</option>
              <option value="pending">Pending</option>
              <option value="started">In progress</option>
              <option value="completed">Done (open MOs)</option>
            </SelectField>
          </div>
          {ops.length === 0 ? <p className="empty-note">No open operations. Create an MO with BOM shop-floor steps, or open an order.</p> : (
            <div className="ops-board">
              {BOARD_COLUMNS.map(([status, title]) => {
                const cards = shownOps.filter((o) => o.status === status);
                return (
                  <section key={status} className="ops-column" aria-label={title}>
                    <h3>{`${title} (${cards.length})`}</h3>
                    {cards.length === 0 ? <p className="empty-note">None</p> : cards.map((op) => (
                      <article key={op.id} className="ops-card">
                        <div>
                          <button
                            type="button"
                            className="link-button"
                            onClick={() => {
                              if (orders.some((o) => o.id === op.order_id)) { setSelectedId(op.order_id); setScan(''); }
                              setTab('orders');
                            }}
                          >{op.order_number}</button>
                          {' '}<span className={statusClass(op.status)}>{statusWord(op.status)}</span>
                        </div>
                        <strong>{op.name}</strong>
                        <span>{op.finished_item_name}</span>
                        {op.work_center_name ? <span>{`WC: ${op.work_center_name}`}</span> : null}
                        {op.worker_name ? <span>{op.worker_name}</span> : null}
                        <div className="ops-card-actions">{opButtons(op.status, (done) => runOpFromBoard(op, done))}</div>
                      </article>
                    ))}
                  </section>
                );
              })}
            </div>
          )}
        </>
      ) : null}
      {tab === 'orders' && producible.length === 0 && !loadError ? <p className="field-hint">Define a BOM for at least one finished good before creating production orders.</p> : null}
      {tab === 'orders' ? <DataTable
        rows={orders}
        rowKey={(o) => o.id}
        onRowClick={(o) => { setSelectedId(o.id); setScan(''); }}
        emptyText="No production orders yet."
        columns={[
          { key: 'no', header: 'MO #', render: (o) => o.order_number },
          { key: 'date', header: 'Date', render: (o) => o.order_date },
          { key: 'fg', header: 'Finished good', render: (o) => (o.finished_item_sku ? `${o.finished_item_name} (${o.finished_item_sku})` : o.finished_item_name) },
          { key: 'qty', header: 'Qty', align: 'right', render: (o) => o.qty_planned },
          { key: 'mat', header: 'Materials', render: (o) => (o.materials_issued ? 'Issued' : 'Open') },
          { key: 'worker', header: 'Worker', render: (o) => o.worker_name || '—' },
          { key: 'status', header: 'Status', render: (o) => <span className={statusClass(o.status)}>{statusWord(o.status)}</span> },
        ]}
      /> : null}
      <Modal
        open={form !== null}
        title="New production order"
        onClose={() => setForm(null)}
        footer={<><Button variant="secondary" onClick={() => setForm(null)}>Cancel</Button><Button loading={busy} onClick={create}>Create</Button></>}
      >
        {form ? (
          <>
            <SelectField label="Finished good" name="mo-good" required value={form.good} onChange={(e) => setForm({ ...form, good: e.target.value })}>
              <option value="">Select item…</option>
              {producible.map((i) => <option key={i.id} value={i.id}>{itemLabel(i)}</option>)}
            </SelectField>
            <NumberTextField kind="qty" label="Qty to produce" name="mo-qty" required value={form.qty} onTextChange={(t) => setForm({ ...form, qty: t })} />
            <TextField label="Order date" name="mo-date" type="date" required value={form.date} onChange={(e) => setForm({ ...form, date: e.target.value })} />
            <TextField label="Worker" name="mo-worker" placeholder="Optional" value={worker} onChange={(e) => setWorker(e.target.value)} />
            <SelectField label="Stock godown" name="mo-godown" value={form.godown} onChange={(e) => setForm({ ...form, godown: e.target.value })}>
              <option value="">Default / shop stock</option>
              {godowns.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
            </SelectField>
            <TextField label="Notes" name="mo-notes" value={form.notes} onChange={(e) => setForm({ ...form, notes: e.target.value })} />
            {form.good && linesOf(form.good) > 0 ? (
              <p className="field-hint">{`BOM has ${linesOf(form.good)} ${linesOf(form.good) === 1 ? 'component' : 'components'}. Issue materials on the floor (scan or button), then receive FG.`}</p>
            ) : null}
          </>
        ) : null}
      </Modal>
      <Modal
        open={selected !== null}
        wide
        title={selected?.order_number || 'Production order'}
        onClose={() => setSelectedId(null)}
        footer={selected && active(selected) ? (
          <>
            {selected.materials_issued ? (
              <Button loading={busy} onClick={() => confirmThen(`Receive FG for ${selected.order_number}? Good qty = planned − rejected (${r}).`, async () => {
                afterReceive(await receiveProductionOutput(selected.id, r, qcNotes.trim() || null), 'received');
              })}>Receive FG</Button>
            ) : (
              <Button loading={busy} onClick={() => confirmThen(`Issue all BOM materials for ${selected.order_number}?`, async () => {
                const o = await issueProductionMaterials(selected.id);
                toasts.showSuccess(`${o.order_number} materials issued`);
                setSelectedId(o.id);
              })}>Issue materials</Button>
            )}
            <Button variant="secondary" loading={busy} onClick={() => confirmThen(`Complete ${selected.order_number}? Remaining materials will be issued and FG received (planned − rejected ${r}).`, async () => {
              afterReceive(await completeProductionOrder(selected.id, r, qcNotes.trim() || null), 'completed');
            })}>Complete MO</Button>
            <Button variant="danger" loading={busy} onClick={() => confirmThen(selected.materials_issued ? `Cancel ${selected.order_number}? Issued materials will be returned to stock.` : `Cancel ${selected.order_number}?`, async () => {
              const o = await cancelProductionOrder(selected.id);
              toasts.showSuccess(`${o.order_number} cancelled`);
              setSelectedId(o.id);
            })}>Cancel MO</Button>
          </>
        ) : undefined}
      >
        {selected ? (
          <>
            <p>{selected.order_date}{selected.completed_at ? ` · Completed ${selected.completed_at.slice(0, 10)}` : ''}</p>
            <p><strong>{selected.finished_item_name}</strong>{` × ${selected.qty_planned}`}{selected.qty_produced > 0 ? ` (produced ${selected.qty_produced})` : ''}</p>
            {selected.worker_name ? <p>{`Worker: ${selected.worker_name}`}</p> : null}
            {selected.godown_name ? <p>{`Godown: ${selected.godown_name}`}</p> : null}
            <p>
              {'Status: '}<span className={statusClass(selected.status)}>{statusWord(selected.status)}</span>{' · '}
              {'Materials: '}<span className={selected.materials_issued ? 'badge badge-success' : 'badge badge-warning'}>{selected.materials_issued ? 'issued' : 'not issued'}</span>
            </p>
            {active(selected) ? (
              <>
                <form className="qty-line" onSubmit={(e) => { e.preventDefault(); submitScan(selected); }}>
                  <TextField
                    label="Scan"
                    name="mo-scan"
                    aria-label="Scan barcode"
                    placeholder="Scan component to issue · FG barcode to receive"
                    autoFocus
                    value={scan}
                    onChange={(e) => setScan(e.target.value)}
                  />
                  <Button type="submit" variant="secondary" disabled={scan.trim() === '' || busy}>Scan</Button>
                </form>
                <div className="qty-line">
                  <NumberTextField kind="qty" label="QC reject qty" name="qc-reject" value={reject} onTextChange={(t) => setReject(t)} />
                  <TextField label="QC notes" name="qc-notes" placeholder="Optional" value={qcNotes} onChange={(e) => setQcNotes(e.target.value)} />
                  <TextField label="Worker" name="mo-op-worker" placeholder={selected.worker_name || 'Optional'} value={worker} onChange={(e) => setWorker(e.target.value)} />
                </div>
              </>
            ) : selected.qty_rejected > 0 ? (
              <p>{`Rejected ${selected.qty_rejected}${selected.qc_notes ? ` — ${selected.qc_notes}` : ''}`}</p>
            ) : null}
            {selected.operations.length > 0 ? (
              <>
                <h3>Shop floor</h3>
                <ul className="qty-lines ops-steps">
                  {selected.operations.map((op) => (
                    <li key={op.id} className="qty-line">
                      <span>
                        <strong>{op.name}</strong>
                        {op.work_center_name ? ` · ${op.work_center_name}` : ''}
                        {` · ${statusWord(op.status)}`}
                        {op.worker_name ? ` · ${op.worker_name}` : ''}
                      </span>
                      {active(selected) ? opButtons(op.status, (done) => runOpFromOrder(selected, op.id, done)) : null}
                    </li>
                  ))}
                </ul>
              </>
            ) : null}
            <h3>Costing</h3>
            {costingLines(selected).map((line) => <p key={line.slice(0, 4)}>{line}</p>)}
            {selected.lines.length > 0 ? (
              <>
                <h3>Components</h3>
                <ul>
                  {/* Lines not yet stored have no id: a component keys its line before and after the issue. */}
                  {selected.lines.map((l, n) => (
                    <li key={`${l.component_item_id}:${n}`}>{`${l.component_name} — ${l.qty_issued.toFixed(2)} / ${l.qty_required.toFixed(2)} issued${l.scrap_pct > 0 ? ` (${l.scrap_pct}% scrap)` : ''}`}</li>
                  ))}
                </ul>
              </>
            ) : null}
          </>
        ) : null}
      </Modal>
      <Modal
        open={ask !== null}
        title="Please confirm"
        onClose={() => setAsk(null)}
        footer={<><Button variant="secondary" onClick={() => setAsk(null)}>No</Button><Button onClick={() => { const a = ask; setAsk(null); a?.yes(); }}>Yes</Button></>}
      >
        <p>{ask?.message}</p>
      </Modal>
    </section>
  );
}

export default function ProductionScreen() {
  return <ForTypes types={['manufacturing']}><Production /></ForTypes>;
}
