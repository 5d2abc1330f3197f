import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { listInvoices } from '../../api/billing';
import type { Invoice } from '../../api/types';
import { findItemByBarcode } from '../../api/catalogue';
import { errorText } from '../../bridge/errors';
import { Button } from '../../components/Button';
import { TextField } from '../../components/Fields';
import { PageHeader } from '../../components/PageHeader';
import { Toasts, type ToastContent } from '../../components/Toasts';
import { useUnsavedLeaveRegistry } from '../../components/UnsavedLeave';
import { useApp } from '../../state/AppProvider';
import { EinvoiceTab } from './EinvoiceTab';
import { EwayDrafts } from './EwayDrafts';
import { TallyTab } from './TallyTab';
import { WhatsappTab } from './WhatsappTab';
import { OcrPurchase, type ToolTabProps } from './OcrPurchase';
import { barcodeText, toolTabs, type ToolTab } from './toolRules';

function BarcodeLookup({ onMessage, onError, onClear }: ToolTabProps) {
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    onClear();
    setBusy(true);
    try {
      onMessage(barcodeText(await findItemByBarcode(code.trim())));
    } catch (err) {
      onError(err);
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="tools-barcode" onSubmit={(e) => void submit(e)}>
      <TextField label="Barcode" name="tools-barcode" required autoFocus value={code} onChange={(e) => setCode(e.target.value)} />
      <Button type="submit" loading={busy}>Lookup</Button>
    </form>
  );
}

export default function ToolsPage() {
  const app = useApp();
  const tabs = toolTabs(app.installRole);
  const [wanted, setWanted] = useState<ToolTab>('barcode');
  const tab = tabs.some((t) => t.key === wanted) ? wanted : 'barcode';
  const { guardAction } = useUnsavedLeaveRegistry();
  const [success, setSuccess] = useState<ToastContent | null>(null);
  const [error, setError] = useState<ToastContent | null>(null);
  const onMessage = useCallback((text: string) => setSuccess({ text }), []);
  const onError = useCallback((e: unknown) => setError({ text: errorText(e) }), []);
  const onClear = useCallback(() => {
    setSuccess(null);
    setError(null);
  }, []);
  const clearSuccess = useCallback(() => setSuccess(null), []);
  const clearError = useCallback(() => setError(null), []);
  const props = { onMessage, onError, onClear };
  const client = app.installRole === 'client';
  const [sales, setSales] = useState<Invoice[]>([]);
  useEffect(() => {
    if (client) return;
    listInvoices('sale', null).then(setSales).catch(() => {});
  }, [client]);

  return (
    <section className="page tools">
      <PageHeader title="Tools" subtitle="Integrations and utilities" />
      {/* At the top: the purchase reader's bar with "Save purchase" sits at the bottom. */}
      <Toasts success={success} error={error} onSuccessDone={clearSuccess} onErrorDone={clearError} placement="top" />
      {tabs.length > 1 ? (
        <div className="report-tabs" role="tablist" aria-label="Tools">
          {tabs.map((t) => (
            <button
              key={t.key} type="button" role="tab" aria-selected={t.key === tab} className={t.key === tab ? 'chip is-on' : 'chip'}
              onClick={() => guardAction(() => { onClear(); setWanted(t.key); })}
            >
              {t.label}
            </button>
          ))}
        </div>
      ) : null}
      {tab === 'barcode' ? <BarcodeLookup {...props} /> : null}
      {tab === 'ocr' ? <OcrPurchase {...props} /> : null}
      {tab === 'tally' ? <TallyTab {...props} /> : null}
      {tab === 'einvoice' ? <EinvoiceTab {...props} invoices={sales} /> : null}
      {tab === 'eway' ? <EwayDrafts {...props} invoices={sales} /> : null}
      {tab === 'whatsapp' ? <WhatsappTab {...props} /> : null}
    </section>
  );
}
