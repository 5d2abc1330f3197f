import { useRef, useState } from 'react';
import { exportMonthWorkbook, exportTallyCsv, importTallyPartiesCsv, saveTextFile } from '../../api/printing';
import { shell } from '../../bridge/shell';
import { Button } from '../../components/Button';
import { TextField } from '../../components/Fields';
import { UnsavedGuard } from '../../components/UnsavedLeave';
import type { ToolTabProps } from './OcrPurchase';
import { PARTY_TEMPLATE, PARTY_TEMPLATE_HEADER, TALLY_EXPORTS, monthLabel, partiesText, previewParties } from './partyImportRules';

const thisMonth = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
};

export function TallyTab({ onMessage, onError, onClear }: ToolTabProps) {
  const [month, setMonth] = useState(thisMonth());
  const [csv, setCsv] = useState(`${PARTY_TEMPLATE_HEADER}\n`);
  const [paste, setPaste] = useState(false);
  const [busy, setBusy] = useState(false);
  const picker = useRef<HTMLInputElement>(null);
  const rows = previewParties(csv);

  // the saved file opens with its default application; a failure to open is not reported
  const openSaved = (path: string) => shell.openPath(path).catch(() => undefined);

  const saveCsv = async (fileName: string, contents: () => Promise<string>, done: string) => {
    onClear();
    setBusy(true);
    try {
      const text = await contents();
      const path = await shell.saveFile({ title: 'Save CSV', defaultPath: fileName, filters: [{ name: 'CSV', extensions: ['csv'] }] });
      if (!path) {
        onMessage('Save cancelled');
        return;
      }
      await saveTextFile(path, text);
      void openSaved(path);
      onMessage(done);
    } catch (e) {
      onError(e);
    } finally {
      setBusy(false);
    }
  };

  const saveMonth = async () => {
    onClear();
    setBusy(true);
    try {
      const path = await shell.saveFile({
        title: 'Save month workbook', defaultPath: `Ledgora ${monthLabel(month)}.xlsx`, filters: [{ name: 'Excel spreadsheet', extensions: ['xlsx'] }],
      });
      if (!path) {
        onMessage('Save cancelled');
        return;
      }
      const r = await exportMonthWorkbook(path, month.trim() || null);
      void openSaved(path);
      onMessage(`Saved ${r.invoiceCount} ${r.invoiceCount === 1 ? 'bill' : 'bills'} for ${r.month}`);
    } catch (e) {
      onError(e);
    } finally {
      setBusy(false);
    }
  };

  const chooseFile = async (file: File | undefined) => {
    if (!file) return;
    try {
      setCsv(await file.text());
      onClear();
      onMessage(`Loaded ${file.name} — review preview, then import`);
    } catch {
      onError('Could not read that file');
    } finally {
      if (picker.current) picker.current.value = '';
    }
  };

  const runImport = async () => {
    if (rows.length === 0) {
      onError('No party rows to import — choose a CSV or fill the template');
      return;
    }
    onClear();
    setBusy(true);
    try {
      const n = await importTallyPartiesCsv(csv);
      onMessage(`Imported ${partiesText(n)}`);
      setCsv(`${PARTY_TEMPLATE_HEADER}\n`);
    } catch (e) {
      onError(e);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="tally">
      <UnsavedGuard dirty={rows.length > 0} message="Party import preview is not saved yet. Leave and you'll have to start again." />
      <h2 className="report-heading">Download for CA / Excel</h2>
      <div className="ocr-buttons">
        {TALLY_EXPORTS.map((x) => (
          <Button key={x.fileName} variant="secondary" loading={busy} onClick={() => void saveCsv(x.fileName, async () => (await exportTallyCsv())[x.text], x.done)}>
            {x.label}
          </Button>
        ))}
      </div>
      <div className="ocr-options">
        <TextField label="Month" name="tally-month" type="month" max={thisMonth()} value={month} onChange={(e) => setMonth(e.target.value || thisMonth())} />
        <Button loading={busy} onClick={() => void saveMonth()}>Download month (Excel)</Button>
      </div>
      <h2 className="report-heading">Import parties</h2>
      <div className="ocr-buttons">
        <Button
          variant="secondary" loading={busy}
          onClick={() => void saveCsv('Ledgora-parties-template.csv', async () => PARTY_TEMPLATE, 'Blank parties template saved — fill in Excel, then import')}
        >
          Download template
        </Button>
        <Button variant="secondary" disabled={busy} onClick={() => picker.current?.click()}>Choose CSV file…</Button>
        <input ref={picker} type="file" hidden accept=".csv,text/csv,text/plain" aria-label="Parties CSV file" onChange={(e) => void chooseFile(e.target.files?.[0])} />
        <button type="button" className="link-button" onClick={() => setPaste((p) => !p)}>{paste ? 'Hide paste' : 'Paste CSV'}</button>
      </div>
      {rows.length > 0 ? (
        <>
          <p>{`Preview · ${partiesText(rows.length)} (will be added as customers)`}</p>
          <table className="table table-dense" aria-label="Party preview">
            <thead><tr><th>Name</th><th>GSTIN</th><th>Phone</th><th>State</th><th>Opening</th></tr></thead>
            <tbody>
              {rows.slice(0, 50).map((r, i) => (
                <tr key={i}><td>{r.name}</td><td>{r.gstin || '—'}</td><td>{r.phone || '—'}</td><td>{r.state || '—'}</td><td>{r.opening || '0'}</td></tr>
              ))}
            </tbody>
          </table>
          {rows.length > 50 ? <p className="muted">{`Showing first 50 of ${rows.length} rows`}</p> : null}
          <div className="ocr-buttons">
            <Button loading={busy} onClick={() => void runImport()}>{`Import ${partiesText(rows.length)}`}</Button>
            <Button variant="secondary" disabled={busy} onClick={() => setCsv(`${PARTY_TEMPLATE_HEADER}\n`)}>Clear</Button>
          </div>
        </>
      ) : <p className="muted">No file loaded yet.</p>}
      {paste ? (
        <div className="eway-form">
          <label className="field-label" htmlFor="tally-paste">Paste parties CSV</label>
          <textarea id="tally-paste" className="input" rows={6} value={csv} onChange={(e) => setCsv(e.target.value)} />
          <div className="ocr-buttons"><Button loading={busy} onClick={() => void runImport()}>Import pasted CSV</Button></div>
        </div>
      ) : null}
    </div>
  );
}
