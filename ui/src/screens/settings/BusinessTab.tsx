// The business profile with its logo.
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { newBusinessProfile } from '../../api/blanks';
import { getBusinessProfile, saveBusinessProfile } from '../../api/company';
import type { BusinessProfile } from '../../api/types';
import { Button } from '../../components/Button';
import { SelectField, TextField } from '../../components/Fields';
import { PhoneField } from '../../components/PhoneField';
import { isDirtyAgainst, useUnsavedGuard } from '../../components/UnsavedLeave';
import { isValidEmail } from '../../format/checks';
import { GST_STATES, gstStateOptionLabel } from '../../format/gst';
import { useApp } from '../../state/AppProvider';
import { businessTypeLabel } from '../../state/businessType';
import { LogoCropper } from './LogoCropper';
import { usePanelMessages } from './panelParts';
import { emptyToNull, EXAMPLE_EMAIL, gstinTyped } from './settingsRules';

const IMAGE_TYPES = 'image/png,image/jpeg,image/webp,image/svg+xml';

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('unreadable')));
    reader.onerror = () => reject(reader.error ?? new Error('unreadable'));
    reader.readAsDataURL(file);
  });
}

export function BusinessTab() {
  const app = useApp();
  const [form, setForm] = useState<BusinessProfile>(() => newBusinessProfile());
  const [baseline, setBaseline] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [cropSource, setCropSource] = useState<string | null>(null);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const msg = usePanelMessages();

  useEffect(() => {
    let live = true;
    getBusinessProfile().then(
      (p) => {
        if (!live) return;
        setForm(p);
        setBaseline(JSON.stringify(p));
      },
      (e) => live && msg.showError(e),
    );
    return () => {
      live = false;
    };
  }, [msg.showError]);

  useUnsavedGuard(isDirtyAgainst(baseline, form), {
    message: "Business profile changes are not saved yet. Leave and you'll lose them.",
  });

  const set = (change: Partial<BusinessProfile>) => setForm((f) => ({ ...f, ...change }));
  const text = (key: keyof BusinessProfile) => (e: ChangeEvent<HTMLInputElement>) => set({ [key]: emptyToNull(e.target.value) });

  const emailBad = (form.email ?? '').trim() !== '' && !isValidEmail(form.email);

  const pickFile = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    if (!file.type.startsWith('image/')) {
      msg.showError('Choose an image file (PNG, JPG, WebP or SVG)');
      return;
    }
    try {
      setCropSource(await readAsDataUrl(file));
    } catch {
      msg.showError('Could not read that file');
    }
  };

  const save = async () => {
    if (saving) return;
    if (emailBad) {
      msg.showError(`Enter a valid email address (e.g. ${EXAMPLE_EMAIL})`);
      return;
    }
    // the profile is sent back whole: nothing is saved until it has been read
    if (baseline === null) return;
    const email = (form.email ?? '').trim();
    setSaving(true);
    try {
      const saved = await saveBusinessProfile({ ...form, email: email === '' ? null : email });
      setForm(saved);
      setBaseline(JSON.stringify(saved));
      app.setProfile(saved);
      msg.showMessage('Business profile saved');
    } catch (err) {
      msg.showError(err);
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="settings-panel">
      {msg.element}
      <form className="form-grid" noValidate onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}>
        <div className="field form-wide">
          <span className="field-label">Logo</span>
          <div className="logo-field">
            {form.logo_path ? <img className="logo-preview" src={form.logo_path} alt="Shop logo" /> : <span className="muted">No logo</span>}
            <Button variant="secondary" size="sm" onClick={() => fileInput.current?.click()}>{form.logo_path ? 'Change logo' : 'Upload logo'}</Button>
            {form.logo_path ? <Button variant="ghost" size="sm" onClick={() => set({ logo_path: null })}>Remove</Button> : null}
            <input ref={fileInput} type="file" accept={IMAGE_TYPES} className="visually-hidden" aria-label="Logo file" tabIndex={-1}
              onChange={(e) => void pickFile(e)} />
          </div>
        </div>
        <TextField label="Business name" name="biz-name" required value={form.name} onChange={(e) => set({ name: e.target.value })} />
        <TextField label="Shop type" name="biz-type" readOnly value={businessTypeLabel(form.business_type)} />
        <TextField label="Legal name" name="biz-legal" value={form.legal_name ?? ''} onChange={text('legal_name')} />
        <TextField label="GSTIN" name="biz-gstin" maxLength={15} value={form.gstin ?? ''}
          onChange={(e) => set({ gstin: emptyToNull(gstinTyped(e.target.value)) })} />
        <TextField label="PAN" name="biz-pan" value={form.pan ?? ''} onChange={(e) => set({ pan: emptyToNull(e.target.value.toUpperCase()) })} />
        <SelectField label="State" name="biz-state" value={form.state_code ?? ''} onChange={(e) => set({ state_code: emptyToNull(e.target.value) })}>
          <option value="">—</option>
          {GST_STATES.map((s) => <option key={s.code} value={s.code}>{gstStateOptionLabel(s)}</option>)}
        </SelectField>
        <TextField label="Invoice prefix" name="biz-prefix" value={form.invoice_prefix} onChange={(e) => set({ invoice_prefix: e.target.value })} />
        <div className="form-wide">
          <TextField label="Address" name="biz-address" value={form.address ?? ''} onChange={text('address')} />
        </div>
        <TextField label="City" name="biz-city" value={form.city ?? ''} onChange={text('city')} />
        <TextField label="Pincode" name="biz-pincode" value={form.pincode ?? ''} onChange={text('pincode')} />
        <PhoneField label="Phone" name="biz-phone" value={form.phone ?? ''} onChange={(v) => set({ phone: emptyToNull(v) })} />
        <TextField label="Email" name="biz-email" type="email" placeholder={EXAMPLE_EMAIL} value={form.email ?? ''}
          onChange={(e) => set({ email: emptyToNull(e.target.value) })} error={emailBad ? 'Invalid email' : undefined} />
        <div className="form-actions form-wide">
          <Button type="submit" loading={saving} disabled={baseline === null}>Save business profile</Button>
        </div>
      </form>
      <LogoCropper
        key={cropSource ?? ''}
        source={cropSource}
        onCancel={() => setCropSource(null)}
        onUse={(url) => {
          set({ logo_path: url });
          setCropSource(null);
        }}
      />
    </div>
  );
}
