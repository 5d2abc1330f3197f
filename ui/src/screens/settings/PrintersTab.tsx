// The shop's printer profiles and the printers this PC knows.
import { useCallback, useEffect, useState } from 'react';
import { listPrinterProfiles, listSystemPrinters, savePrinterProfile } from '../../api/settings';
import type { PrinterProfile, SystemPrinter } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { NumberField, SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { useUnsavedGuard } from '../../components/UnsavedLeave';
import { usePanelMessages } from './panelParts';
import { copiesTyped, newPrinterProfile, PAPER_SIZES, pickPrinter, printerRefusal, systemPrinterLabel } from './settingsRules';

const yes = (v: boolean) => (v ? 'Yes' : '');

export function PrintersTab() {
  const [rows, setRows] = useState<PrinterProfile[]>([]);
  const [editing, setEditing] = useState<PrinterProfile | null>(null);
  const [printers, setPrinters] = useState<SystemPrinter[]>([]);
  const [detecting, setDetecting] = useState(false);
  const [saving, setSaving] = useState(false);
  const msg = usePanelMessages();

  const reload = useCallback(() => listPrinterProfiles().then(setRows, msg.showError), [msg.showError]);
  useEffect(() => {
    void reload();
  }, [reload]);

  useUnsavedGuard(editing !== null, { message: "Printer setup is not saved yet. Leave and you'll lose your changes." });

  const detect = useCallback(async () => {
    setDetecting(true);
    try {
      setPrinters(await listSystemPrinters());
    } catch (e) {
      setPrinters([]);
      msg.showError(e);
    } finally {
      setDetecting(false);
    }
  }, [msg.showError]);

  const open = (p: PrinterProfile) => {
    msg.clear();
    setEditing(p);
    void detect();
  };

  const pick = (name: string) => {
    if (!editing) return;
    const printer = printers.find((p) => p.name === name);
    if (!printer) {
      setEditing({ ...editing, printer_name: name || null });
      return;
    }
    setEditing(pickPrinter(editing, printer));
    if (printer.is_offline) msg.showMessage(`“${printer.name}” is offline right now — you can still save it.`);
  };

  const save = async () => {
    if (!editing || saving) return;
    const refusal = printerRefusal(editing);
    if (refusal) {
      msg.showError(refusal);
      return;
    }
    setSaving(true);
    try {
      await savePrinterProfile({ ...editing, name: editing.name.trim(), printer_name: editing.printer_name?.trim() || null });
      setEditing(null);
      msg.showMessage('Printer saved');
      await reload();
    } catch (e) {
      msg.showError(e);
    } finally {
      setSaving(false);
    }
  };

  const columns: Column<PrinterProfile>[] = [
    { key: 'name', header: 'Name' },
    { key: 'printer_name', header: 'Printer', render: (p) => p.printer_name || '—' },
    { key: 'paper_size', header: 'Paper' },
    { key: 'is_thermal', header: 'Thermal', render: (p) => yes(p.is_thermal) },
    { key: 'is_default', header: 'Default', render: (p) => yes(p.is_default) },
    { key: 'is_kot', header: 'KOT', render: (p) => yes(p.is_kot) },
  ];

  const stored = editing?.printer_name ?? '';
  const missing = stored !== '' && !printers.some((p) => p.name === stored);

  return (
    <div className="settings-panel">
      {editing ? null : msg.element}
      <div className="toolbar">
        <Button variant="accent" onClick={() => open(newPrinterProfile(rows.length))}>Add printer</Button>
      </div>
      <DataTable columns={columns} rows={rows} rowKey={(p) => p.id} onRowClick={(p) => open({ ...p })} emptyText="No printer profiles" />
      <Modal
        open={editing !== null}
        title={editing?.id ? 'Edit printer' : 'Add printer'}
        onClose={() => setEditing(null)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setEditing(null)}>Cancel</Button>
            <Button type="submit" form="printer-form" loading={saving}>Save</Button>
          </>
        }
      >
        {editing ? (
          <form id="printer-form" className="form-grid" noValidate onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}>
            <div className="form-wide">{msg.element}</div>
            <div className="form-wide printer-pick">
              <SelectField label="Windows printer" name="printer-system" required value={stored} onChange={(e) => pick(e.target.value)}
                hint="Shows printers Windows already knows — USB, Wi‑Fi, or Bluetooth. Add the device in Windows first if it is missing here.">
                <option value="">{detecting ? 'Detecting printers…' : 'Select a connected printer…'}</option>
                {missing ? <option value={stored}>{`${stored} (saved earlier)`}</option> : null}
                {printers.map((p) => <option key={p.name} value={p.name}>{systemPrinterLabel(p)}</option>)}
              </SelectField>
              <Button variant="secondary" size="sm" onClick={() => void detect()} loading={detecting}>Refresh</Button>
            </div>
            <div className="form-wide">
              <TextField label="Name in Ledgora" name="printer-name" required placeholder="For example: Counter roll"
                hint="You can rename this anytime — printing still uses the Windows printer above."
                value={editing.name} onChange={(e) => setEditing({ ...editing, name: e.target.value })} />
            </div>
            <SelectField label="Paper" name="printer-paper" value={editing.paper_size} onChange={(e) => setEditing({ ...editing, paper_size: e.target.value })}>
              {PAPER_SIZES.map((s) => <option key={s} value={s}>{s}</option>)}
              {(PAPER_SIZES as readonly string[]).includes(editing.paper_size) ? null : <option value={editing.paper_size}>{editing.paper_size}</option>}
            </SelectField>
            <NumberField label="Copies" name="printer-copies" min={1} value={editing.copies}
              onValueChange={(v) => setEditing({ ...editing, copies: copiesTyped(String(v)) })} />
            <label className="check form-wide">
              <input type="checkbox" checked={editing.is_thermal} onChange={(e) => setEditing({ ...editing, is_thermal: e.target.checked })} />
              Thermal / roll printer
            </label>
            <label className="check form-wide">
              <input type="checkbox" checked={editing.is_default} onChange={(e) => setEditing({ ...editing, is_default: e.target.checked })} />
              Use for printing bills
            </label>
            <label className="check form-wide">
              <input type="checkbox" checked={editing.is_kot} onChange={(e) => setEditing({ ...editing, is_kot: e.target.checked })} />
              Use for kitchen (KOT) tickets
            </label>
          </form>
        ) : null}
      </Modal>
    </div>
  );
}
