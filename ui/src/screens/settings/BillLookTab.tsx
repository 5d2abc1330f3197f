// The bill looks (invoice templates) with their editor and live preview.
import { useCallback, useEffect, useState } from 'react';
import { getBusinessProfile } from '../../api/company';
import { listInvoiceTemplates, saveInvoiceTemplate } from '../../api/settings';
import type { InvoiceTemplate } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { useUnsavedGuard } from '../../components/UnsavedLeave';
import { usePanelMessages } from './panelParts';
import { BILL_FLAGS, flagOn, footerText, newInvoiceTemplate, paperLabel, readBillLook, type BillLook } from './settingsRules';

function BillPreview({ look, thermal, logo }: { look: BillLook; thermal: boolean; logo: string | null }) {
  const on = (k: (typeof BILL_FLAGS)[number]['key']) => flagOn(look, k);
  const hsn = on('show_hsn');
  const footer = footerText(look).trim();
  return (
    <div className={thermal ? 'bill-preview bill-preview-thermal' : 'bill-preview'} aria-label="Bill preview">
      {on('show_logo') && logo ? <img className="bill-preview-logo" src={logo} alt="" /> : null}
      <div className="bill-preview-shop">Your Shop Name</div>
      {on('show_contact') ? <div className="muted">+91 98765 43210 · shop@example.com</div> : null}
      <hr />
      <div className="bill-preview-row"><span>INV-0001</span><span>17 Aug 2026</span></div>
      {on('show_party_gstin') ? <div>Party GSTIN: 33ABCDE1234F1Z5</div> : null}
      {on('show_salesman') ? <div>Salesperson: Staff</div> : null}
      <hr />
      <div className="bill-preview-row bill-preview-head"><span>{hsn ? 'Item · HSN' : 'Item'}</span><span>Amount</span></div>
      <div className="bill-preview-row"><span>{hsn ? 'Sample product · 1905' : 'Sample product'}</span><span>₹500</span></div>
      <div className="bill-preview-row"><span>Tax</span><span>₹25</span></div>
      <div className="bill-preview-row bill-preview-total"><span>Total ₹525</span></div>
      {on('show_paid_balance') ? <div>Paid ₹500 · Balance ₹25</div> : null}
      {on('show_notes_terms') ? <div className="muted">Notes and terms</div> : null}
      {footer ? <div className="bill-preview-footer">{footer}</div> : null}
    </div>
  );
}

export function BillLookTab() {
  const [rows, setRows] = useState<InvoiceTemplate[]>([]);
  const [editing, setEditing] = useState<InvoiceTemplate | null>(null);
  const [logo, setLogo] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const msg = usePanelMessages();

  const reload = useCallback(() => listInvoiceTemplates().then(setRows, msg.showError), [msg.showError]);
  useEffect(() => {
    void reload();
    getBusinessProfile().then((p) => setLogo(p.logo_path), () => setLogo(null));
  }, [reload]);

  useUnsavedGuard(editing !== null, { message: "Bill look changes are not saved yet. Leave and you'll lose them." });

  const look = editing ? readBillLook(editing.config_json) : null;
  const setLook = (change: Partial<BillLook>) =>
    setEditing((t) => (t ? { ...t, config_json: JSON.stringify({ ...readBillLook(t.config_json), ...change }) } : t));

  const save = async () => {
    if (!editing || saving) return;
    setSaving(true);
    try {
      await saveInvoiceTemplate(editing);
      setEditing(null);
      await reload();
    } catch (e) {
      msg.showError(e);
    } finally {
      setSaving(false);
    }
  };

  const columns: Column<InvoiceTemplate>[] = [
    { key: 'name', header: 'Name' },
    { key: 'format', header: 'Paper', render: (t) => paperLabel(t.format) },
    { key: 'is_default', header: 'Used for new bills', render: (t) => (t.is_default ? 'Yes' : '') },
  ];

  return (
    <div className="settings-panel">
      {editing ? null : msg.element}
      <div className="toolbar">
        <Button variant="accent" onClick={() => {
          msg.clear();
          setEditing(newInvoiceTemplate());
        }}>Add bill look</Button>
      </div>
      <DataTable columns={columns} rows={rows} rowKey={(t) => t.id} onRowClick={(t) => {
        msg.clear();
        setEditing({ ...t });
      }} emptyText="No bill looks" />
      <Modal
        open={editing !== null}
        wide
        title="How bills look"
        onClose={() => setEditing(null)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setEditing(null)}>Cancel</Button>
            <Button type="submit" form="bill-look-form" loading={saving}>Save</Button>
          </>
        }
      >
        {editing && look ? (
          <div className="bill-look-editor">
            {msg.element}
            <form id="bill-look-form" className="bill-look-form" onSubmit={(e) => {
              e.preventDefault();
              void save();
            }}>
              <TextField label="Name for this look" name="look-name" required placeholder="For example: Shop counter bill"
                value={editing.name} onChange={(e) => setEditing({ ...editing, name: e.target.value })} />
              <fieldset className="settings-fieldset">
                <legend className="field-label">Paper</legend>
                <label className="check">
                  <input type="radio" name="look-paper" checked={editing.format !== 'thermal'} onChange={() => setEditing({ ...editing, format: 'a4' })} />
                  <span>Full page <span className="muted">A4 printer or PDF</span></span>
                </label>
                <label className="check">
                  <input type="radio" name="look-paper" checked={editing.format === 'thermal'} onChange={() => setEditing({ ...editing, format: 'thermal' })} />
                  <span>Roll printer <span className="muted">58mm or 80mm receipt</span></span>
                </label>
              </fieldset>
              <fieldset className="settings-fieldset">
                <legend className="field-label">What to show on the bill</legend>
                {BILL_FLAGS.map((f) => (
                  <label key={f.key} className="check">
                    <input type="checkbox" checked={flagOn(look, f.key)} onChange={(e) => setLook({ [f.key]: e.target.checked })} />
                    {f.label}
                  </label>
                ))}
              </fieldset>
              <div className="field">
                <label className="field-label" htmlFor="look-footer">Extra line at the bottom (optional)</label>
                <textarea id="look-footer" className="input" rows={3} placeholder="For example: Thank you for shopping with us"
                  value={footerText(look)} onChange={(e) => setLook({ footer_text: e.target.value })} />
              </div>
              <label className="check">
                <input type="checkbox" checked={editing.is_default} onChange={(e) => setEditing({ ...editing, is_default: e.target.checked })} />
                Use this look for new bills
              </label>
            </form>
            <div className="bill-look-preview">
              <div className="field-label">Preview</div>
              <BillPreview look={look} thermal={editing.format === 'thermal'} logo={logo} />
            </div>
          </div>
        ) : null}
      </Modal>
    </div>
  );
}
