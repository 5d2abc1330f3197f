import { useState, type FormEvent } from 'react';
import { Button } from '../../components/Button';
import { SelectField, TextField } from '../../components/Fields';
import { GST_STATES, gstStateOptionLabel } from '../../format/gst';

export interface NewShopInput {
  name: string;
  gstin: string;
  stateCode: string;
}

export function CreateShopForm({ type, busy, onCreate, onCancel }: {
  type: string;
  busy: boolean;
  onCreate: (input: NewShopInput) => void;
  onCancel: () => void;
}) {
  const [name, setName] = useState('');
  const [gstin, setGstin] = useState('');
  const [stateCode, setStateCode] = useState('29');

  const submit = (e: FormEvent) => {
    e.preventDefault();
    onCreate({ name, gstin, stateCode });
  };

  return (
    <form className="start-form" onSubmit={submit} aria-labelledby="new-shop-heading">
      <h2 id="new-shop-heading" className="start-subtitle">{`New ${type} company`}</h2>
      <TextField label="Business name" name="businessName" required autoFocus value={name} onChange={(e) => setName(e.target.value)} />
      <TextField label="GSTIN (optional)" name="gstin" maxLength={15} value={gstin} onChange={(e) => setGstin(e.target.value.toUpperCase())} />
      <SelectField label="State" name="stateCode" value={stateCode} onChange={(e) => setStateCode(e.target.value)}>
        {GST_STATES.map((s) => (
          <option key={s.code} value={s.code}>{gstStateOptionLabel(s)}</option>
        ))}
      </SelectField>
      <div className="start-actions">
        <Button type="submit" loading={busy}>Create &amp; open</Button>
        <Button variant="secondary" onClick={onCancel} disabled={busy}>Cancel</Button>
      </div>
    </form>
  );
}
