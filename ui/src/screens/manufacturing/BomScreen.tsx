import { useCallback, useEffect, useMemo, useState } from 'react';
import { listItems } from '../../api/catalogue';
import {
  deleteBomLine,
  deleteBomOperation,
  getBomCosting,
  listBomLines,
  listBomOperations,
  listBomSummaries,
  listWorkCenters,
  saveBomCosting,
  saveBomLine,
  saveBomOperation,
  type BomCosting,
  type BomLine,
  type BomOperation,
  type BomSummary,
  type WorkCenter,
} from '../../api/manufacturing';
import type { Item } from '../../api/types';
import { Button } from '../../components/Button';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { DataTable } from '../../components/DataTable';
import { SelectField, TextField, NumberTextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { formatRupees } from '../../format/format';
import { ForTypes, loadFailed } from '../distribution/common';

const kindOf = (i: Pick<Item, 'item_kind'>, fallback: string) => (i.item_kind || fallback).toLowerCase();
const kindLabel = (k: string) => ({ fg: 'Finished good', semi: 'Semi-finished', raw: 'Raw material' })[k.toLowerCase()] ?? k;
const num = (t: string) => (Number.isFinite(Number(t)) && t.trim() !== '' ? Number(t) : 0);

function Bom() {
  const toasts = useToasts();
  const { showError } = toasts;
  const [summaries, setSummaries] = useState<BomSummary[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [loadError, setLoadError] = useState('');
  const [selected, setSelected] = useState<string | null>(null);
  const [lines, setLines] = useState<BomLine[]>([]);
  const [costing, setCosting] = useState<BomCosting | null>(null);
  const [labour, setLabour] = useState('0');
  const [overhead, setOverhead] = useState('0');
  const [adding, setAdding] = useState<{ component: string; qty: string; scrap: string } | null>(null);
  const [removing, setRemoving] = useState<BomLine | null>(null);
  const [centers, setCenters] = useState<WorkCenter[]>([]);
  const [operations, setOperations] = useState<BomOperation[]>([]);
  const [opName, setOpName] = useState('');
  const [opMinutes, setOpMinutes] = useState('0');
  const [opCenter, setOpCenter] = useState('');
  const [removingOp, setRemovingOp] = useState<BomOperation | null>(null);
  const [busy, setBusy] = useState(false);

  const loadSummaries = useCallback(() => listBomSummaries().then(setSummaries, (e) => setLoadError(loadFailed(e))), []);
  useEffect(() => {
    Promise.all([listBomSummaries(), listItems(null, null), listWorkCenters().catch(() => [] as WorkCenter[])]).then(
      ([s, its, wcs]) => { setSummaries(s); setItems(its.filter((i) => i.is_active !== false)); setCenters(wcs.filter((w) => w.is_active)); },
      (e) => setLoadError(loadFailed(e)),
    );
  }, []);
  const loadDetails = useCallback((id: string) => {
    Promise.all([listBomLines(id), getBomCosting(id), listBomOperations(id)]).then(
      ([ls, c, ops]) => {
        setLines(ls);
        setCosting(c);
        setLabour(String(c.labour_per_unit));
        setOverhead(String(c.overhead_per_unit));
        setOperations(ops);
      },
      (e) => showError(e),
    );
  }, [showError]);
  useEffect(() => {
    if (selected) loadDetails(selected);
  }, [selected, loadDetails]);

  const goods = useMemo(
    () => items.filter((i) => ['fg', 'semi'].includes(kindOf(i, 'fg'))).sort((a, b) => a.name.localeCompare(b.name)),
    [items],
  );
  const components = items.filter((i) => ['raw', 'semi'].includes(kindOf(i, 'raw')) && i.id !== selected);
  const good = goods.find((g) => g.id === selected) ?? null;
  const countOf = (id: string) => summaries.find((s) => s.finished_item_id === id)?.line_count ?? 0;

  const act = async (work: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    try {
      await work();
    } catch (e) {
      toasts.showError(e);
    } finally {
      setBusy(false);
    }
  };
  const addComponent = () => {
    if (!adding) return;
    if (!selected || !adding.component) return toasts.showError('Pick a component');
    const qty = Number(adding.qty);
    if (!(Number.isFinite(qty) && qty > 0)) return toasts.showError('Qty must be positive');
    void act(async () => {
      await saveBomLine({ finishedItemId: selected, componentItemId: adding.component, qty, scrapPct: num(adding.scrap), sortOrder: null, notes: null, id: null });
      toasts.showSuccess('Component added to BOM');
      setAdding(null);
      await loadSummaries();
      loadDetails(selected);
    });
  };
  const loadOperations = async (id: string) => setOperations(await listBomOperations(id));
  const addOperation = () => {
    const name = opName.trim();
    if (!selected || name === '') return toasts.showError('Operation name is required');
    void act(async () => {
      await saveBomOperation({
        finishedItemId: selected,
        name,
        sortOrder: operations.length,
        estimatedMinutes: num(opMinutes),
        workCenterId: opCenter || null,
        id: null,
      });
      setOpName('');
      setOpMinutes('0');
      setOpCenter('');
      toasts.showSuccess('Operation added');
      await loadOperations(selected);
    });
  };
  const material = costing?.material_per_unit ?? 0;
  const nestedL = costing?.nested_labour_per_unit ?? 0;
  const nestedO = costing?.nested_overhead_per_unit ?? 0;
  const standard = material + num(labour) + num(overhead) + nestedL + nestedO;

  return (
    <section className="page">
      <PageHeader title="Bill of materials" subtitle="Components, costing, and shop-floor steps for each finished good" />
      {toasts.element}
      {loadError ? <div className="alert alert-danger" role="alert">{loadError}</div> : null}
      <div className="split-panels">
        <div>
          <h2>Finished goods</h2>
          <DataTable
            rows={goods}
            rowKey={(g) => g.id}
            selectedKey={selected}
            onRowClick={(g) => { setSelected(g.id); setAdding(null); }}
            emptyText="No finished goods yet — mark items as Finished good (fg) in Inventory."
            columns={[
              { key: 'name', header: 'Finished good', render: (g) => g.name },
              { key: 'sku', header: 'SKU', render: (g) => g.sku || '—' },
              { key: 'count', header: 'Components', align: 'right', render: (g) => countOf(g.id) },
            ]}
          />
        </div>
        <div>
          <h2>{good ? `BOM — ${good.name}` : 'Select a finished good'}</h2>
          {!good ? <p>Pick a finished good on the left to edit its bill of materials.</p> : (
            <>
              <Button disabled={components.length === 0} onClick={() => setAdding({ component: '', qty: '1', scrap: '0' })}>Add component</Button>
              <DataTable
                rows={lines}
                rowKey={(l) => l.id}
                emptyText="No components yet — add raw materials or semi-finished items."
                columns={[
                  { key: 'c', header: 'Component', render: (l) => l.component_name },
                  { key: 't', header: 'Type', render: (l) => kindLabel(l.component_kind) },
                  { key: 'q', header: 'Qty', render: (l) => (l.unit_name ? `${l.qty} ${l.unit_name}` : String(l.qty)) },
                  { key: 's', header: 'Scrap %', render: (l) => (l.scrap_pct > 0 ? l.scrap_pct : '—') },
                  { key: 'r', header: '', render: (l) => <Button size="sm" variant="ghost" onClick={() => setRemoving(l)}>Remove</Button> },
                ]}
              />
              <h3>Standard cost (per unit)</h3>
              <div className="tiles">
                <div className="tile"><span>Material (multi-level)</span><strong>{formatRupees(material)}</strong></div>
                <div className="tile"><span>Standard total</span><strong>{formatRupees(standard)}</strong></div>
              </div>
              <p className="field-hint">
                {nestedL > 0 || nestedO > 0
                  ? `Includes nested semi conversion: labour ${formatRupees(nestedL)} · overhead ${formatRupees(nestedO)}`
                  : 'Material uses exploded leaf purchase prices (semi BOMs expanded) with scrap at each level.'}
              </p>
              <div className="qty-line">
                <NumberTextField kind="money" label="Labour ₹ (this item)" name="bom-labour" value={labour} onTextChange={(t) => setLabour(t)} />
                <NumberTextField kind="money" label="Overhead ₹ (this item)" name="bom-overhead" value={overhead} onTextChange={(t) => setOverhead(t)} />
                <Button loading={busy} onClick={() => void act(async () => {
                  setCosting(await saveBomCosting(good.id, num(labour), num(overhead)));
                  toasts.showSuccess('Standard costing saved');
                })}>Save costing</Button>
              </div>
              <h3>Shop floor operations</h3>
              <DataTable
                rows={operations}
                rowKey={(o) => o.id}
                emptyText="No operations yet — add steps such as Cut, Assemble, Pack."
                columns={[
                  { key: 'n', header: 'Operation', render: (o) => o.name },
                  { key: 'w', header: 'Work center', render: (o) => o.work_center_name || '—' },
                  { key: 'm', header: 'Minutes', align: 'right', render: (o) => (o.estimated_minutes > 0 ? o.estimated_minutes : '—') },
                  { key: 'r', header: '', render: (o) => <Button size="sm" variant="ghost" aria-label={`Remove ${o.name}`} onClick={() => setRemovingOp(o)}>Remove</Button> },
                ]}
              />
              <div className="qty-line">
                <TextField label="Operation name" name="bom-op-name" placeholder="Assemble" value={opName} onChange={(e) => setOpName(e.target.value)} />
                <NumberTextField kind="qty" label="Est. minutes" name="bom-op-minutes" value={opMinutes} onTextChange={(t) => setOpMinutes(t)} />
                {centers.length > 0 ? (
                  <SelectField label="Work center" name="bom-op-wc" value={opCenter} onChange={(e) => setOpCenter(e.target.value)}>
                    <option value="">None</option>
                    {centers.map((w) => <option key={w.id} value={w.id}>{w.name}</option>)}
                  </SelectField>
                ) : null}
                <Button loading={busy} onClick={addOperation}>Add operation</Button>
              </div>
            </>
          )}
        </div>
      </div>
      <Modal
        open={adding !== null}
        title="Add BOM component"
        onClose={() => setAdding(null)}
        footer={<><Button variant="secondary" onClick={() => setAdding(null)}>Cancel</Button><Button loading={busy} onClick={addComponent}>Add</Button></>}
      >
        {adding ? (
          <>
            <SelectField label="Component" name="bom-component" required value={adding.component} onChange={(e) => setAdding({ ...adding, component: e.target.value })}>
              <option value="">Choose…</option>
              {components.map((c) => <option key={c.id} value={c.id}>{`${c.name} (${kindLabel(kindOf(c, 'raw'))})`}</option>)}
            </SelectField>
            <NumberTextField kind="qty" label="Qty per unit" name="bom-qty" required value={adding.qty} onTextChange={(t) => setAdding({ ...adding, qty: t })} />
            <NumberTextField kind="percent" label="Scrap %" name="bom-scrap" max={100} value={adding.scrap} onTextChange={(t) => setAdding({ ...adding, scrap: t })} />
          </>
        ) : null}
      </Modal>
      <ConfirmDialog
        open={removingOp !== null}
        title="Remove operation"
        message="Remove this operation?"
        confirmLabel="Remove"
        onCancel={() => setRemovingOp(null)}
        onConfirm={() => {
          const o = removingOp;
          setRemovingOp(null);
          if (o && selected) void act(async () => {
            await deleteBomOperation(o.id);
            toasts.showSuccess('Operation removed');
            await loadOperations(selected);
          });
        }}
      />
      <ConfirmDialog
        open={removing !== null}
        title="Remove component"
        message="Remove this component from the BOM?"
        confirmLabel="Remove"
        onCancel={() => setRemoving(null)}
        onConfirm={() => {
          const l = removing;
          setRemoving(null);
          if (l && selected) void act(async () => {
            await deleteBomLine(l.id);
            toasts.showSuccess('Component removed');
            await loadSummaries();
            loadDetails(selected);
          });
        }}
      />
    </section>
  );
}

export default function BomScreen() {
  return <ForTypes types={['manufacturing']}><Bom /></ForTypes>;
}
