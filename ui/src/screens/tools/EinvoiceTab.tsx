import { useState, type FormEvent } from 'react';
import { getParty } from '../../api/billing';
import { getBusinessProfile } from '../../api/company';
import { buildEinvoicePayload, sendEinvoiceEmail } from '../../api/printing';
import type { Invoice } from '../../api/types';
import { Button } from '../../components/Button';
import { SelectField, TextField } from '../../components/Fields';
import { Money } from '../../components/Money';
import { UnsavedGuard } from '../../components/UnsavedLeave';
import { portalAddress } from '../../config';
import { isValidEmail } from '../../format/checks';
import type { ToolTabProps } from './OcrPurchase';
import { amountOf, einvoiceMail, field, mailPreview, readPayload, type EinvoiceView } from './einvoiceRules';

export function EinvoiceTab({ onMessage, onError, onClear, invoices }: ToolTabProps & { invoices: Invoice[] }) {
  const [invoiceId, setInvoiceId] = useState('');
  const [view, setView] = useState<EinvoiceView | null>(null);
  const [busy, setBusy] = useState(false);
  const [composing, setComposing] = useState(false);
  const [from, setFrom] = useState({ email: '', name: '' });
  const [to, setTo] = useState('');
  const [toError, setToError] = useState('');
  const [sending, setSending] = useState(false);
  const invoice = invoices.find((i) => i.id === invoiceId) ?? null;

  const build = async () => {
    onClear();
    setComposing(false);
    setBusy(true);
    try {
      setView(readPayload(await buildEinvoicePayload(invoiceId)));
      onMessage('E-invoice draft ready — review and send by email if needed');
    } catch (e) {
      onError(e);
    } finally {
      setBusy(false);
    }
  };

  const startMail = async () => {
    onClear();
    setToError('');
    try {
      const profile = await getBusinessProfile();
      const email = (profile.email ?? '').trim();
      if (!isValidEmail(email)) {
        onError('Add a valid business email in Settings → Business before sending e-invoices');
        return;
      }
      setFrom({ email, name: profile.name?.trim() || profile.legal_name?.trim() || 'Ledgora' });
      let first = '';
      if (invoice?.party_id) {
        try {
          const party = await getParty(invoice.party_id);
          if (isValidEmail(party.email)) first = (party.email ?? '').trim();
        } catch {
          // the recipient then starts empty
        }
      }
      setTo(first);
      setComposing(true);
    } catch (e) {
      onError(e);
    }
  };

  const send = async (e: FormEvent) => {
    e.preventDefault();
    if (!view) return;
    const recipient = to.trim();
    if (!isValidEmail(recipient)) {
      setToError('Enter a valid email address');
      return;
    }
    if (!isValidEmail(from.email)) {
      onError('Add a valid business email in Settings → Business before sending');
      return;
    }
    const mail = einvoiceMail(view, invoice?.invoice_number ?? null, from.name);
    setSending(true);
    try {
      await sendEinvoiceEmail({
        api_base_url: portalAddress(), to_email: recipient, from_email: from.email, from_name: from.name, ...mail,
      });
      setComposing(false);
      onMessage(`E-invoice emailed to ${recipient}`);
    } catch (err) {
      onError(err);
    } finally {
      setSending(false);
    }
  };

  const v = view?.values ?? {};
  return (
    <div className="einvoice">
      <UnsavedGuard dirty={view !== null} message="This e-invoice draft is not finished yet. Leave and you'll have to build it again." />
      <div className="ocr-options">
        <SelectField label="Sale invoice" name="einvoice-invoice" value={invoiceId} onChange={(e) => { setInvoiceId(e.target.value); setView(null); setComposing(false); }}>
          <option value="">Select…</option>
          {invoices.map((i) => <option key={i.id} value={i.id}>{`${i.invoice_number} · ${i.party_name || 'Walk-in'}`}</option>)}
        </SelectField>
        <Button disabled={!invoiceId} loading={busy} onClick={() => void build()}>Build e-invoice</Button>
      </div>
      {view ? (
        <div className="eway-card einvoice-draft">
          <p className="muted">E-invoice draft</p>
          <h2 className="report-heading">{`${field(view.doc, 'Typ')} ${field(view.doc, 'No')}`}</h2>
          <p>{`Date ${field(view.doc, 'Dt')} · Supply ${field(view.tran, 'SupTyp')}`}</p>
          {composing ? null : <Button variant="secondary" onClick={() => void startMail()}>Send via mail</Button>}
          <div className="ocr-options">
            <div><strong>Seller</strong><div>{field(view.seller, 'TrdNm')}</div><div>{`GSTIN ${field(view.seller, 'Gstin')}`}</div><div>{String(view.seller.Addr1 ?? '')}</div></div>
            <div><strong>Buyer</strong><div>{field(view.buyer, 'LglNm')}</div><div>{`GSTIN ${field(view.buyer, 'Gstin')}`}</div></div>
          </div>
          <table className="table table-dense">
            <thead><tr><th>#</th><th>Item</th><th>Qty</th><th>Rate</th><th>Amount</th></tr></thead>
            <tbody>
              {view.items.map((it, i) => (
                <tr key={i}>
                  <td>{field(it, 'SlNo')}</td>
                  <td>{field(it, 'PrdDesc')}{it.HsnCd ? ` · HSN ${String(it.HsnCd)}` : ''}</td>
                  <td>{field(it, 'Qty')}</td>
                  <td><Money amount={amountOf(it.UnitPrice)} plain /></td>
                  <td><Money amount={amountOf(it.TotItemVal)} plain /></td>
                </tr>
              ))}
            </tbody>
          </table>
          <div className="ocr-totals">
            <span>Taxable <Money amount={amountOf(v.AssVal)} /></span>
            <span>CGST <Money amount={amountOf(v.CgstVal)} /> · SGST <Money amount={amountOf(v.SgstVal)} /> · IGST <Money amount={amountOf(v.IgstVal)} /></span>
            <strong>Total <Money amount={amountOf(v.TotInvVal)} /></strong>
          </div>
        </div>
      ) : null}
      <div className="einvoice-help">
        <div className="einvoice-help-main">
          {composing ? (
            <form className="eway-form" noValidate onSubmit={(e) => void send(e)} aria-label="Send e-invoice">
              <h2 className="report-heading">Send e-invoice</h2>
              <TextField label="From" name="einvoice-from" readOnly value={from.email} />
              <TextField
                label="To" name="einvoice-to" type="email" required autoFocus placeholder="buyer@example.com" value={to} error={toError || undefined}
                onChange={(e) => { setTo(e.target.value); setToError(''); }}
              />
              <div className="ocr-buttons">
                <Button type="submit" loading={sending}>Send email</Button>
                <Button variant="secondary" disabled={sending} onClick={() => setComposing(false)}>Cancel</Button>
              </div>
            </form>
          ) : null}
          <div className="muted einvoice-guide">
            <strong>How sending works</strong>
            <ol>
              <li>“Build” creates a readable e-invoice draft from the selected sale.</li>
              <li>“Send via mail” asks for the buyer's email, then sends from your Settings business email.</li>
              <li>For a legal IRN / QR code, upload the same sale on the GST IRP portal, then share the signed copy.</li>
            </ol>
          </div>
        </div>
        <MailPreviewCard preview={mailPreview(view, from.email, to)} />
      </div>
    </div>
  );
}

/** A picture of the mail the buyer gets: decoration, nothing in it can be clicked. */
function MailPreviewCard({ preview }: { preview: ReturnType<typeof mailPreview> }) {
  return (
    <figure className="mail-preview" aria-label="Mail preview">
      <div className="mail-preview-bar">New message</div>
      <dl className="mail-preview-head">
        <dt>From</dt><dd>{preview.from}</dd>
        <dt>To</dt><dd>{preview.to}</dd>
        <dt>Subject</dt><dd>{preview.subject}</dd>
      </dl>
      <div className="mail-preview-body">
        <p className="muted">E-invoice draft from</p>
        <p className="mail-preview-seller">{preview.seller}</p>
        <p>{`Total ${preview.total}`}</p>
        <div className="mail-preview-card">
          <span className="muted">Looks like this</span>
          <strong>{preview.number}</strong>
          <strong>{preview.total}</strong>
          <span className="mail-preview-buyer">{preview.buyer}</span>
        </div>
      </div>
    </figure>
  );
}
