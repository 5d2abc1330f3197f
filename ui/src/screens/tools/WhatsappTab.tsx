import { useState, type FormEvent } from 'react';
import { openWhatsapp } from '../../api/printing';
import { Button } from '../../components/Button';
import { PhoneField } from '../../components/PhoneField';
import type { ToolTabProps } from './OcrPurchase';

export function WhatsappTab({ onMessage, onError, onClear }: ToolTabProps) {
  const [phone, setPhone] = useState('');
  const [message, setMessage] = useState('Hello from Ledgora');
  const [busy, setBusy] = useState(false);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    onClear();
    setBusy(true);
    try {
      await openWhatsapp(phone, message);
      onMessage('Opened WhatsApp share link');
    } catch (err) {
      onError(err);
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="eway-form" onSubmit={(e) => void submit(e)}>
      <PhoneField label="Phone" name="whatsapp-phone" required value={phone} onChange={setPhone} />
      <label className="field-label" htmlFor="whatsapp-message">Message</label>
      <textarea id="whatsapp-message" className="input" rows={4} value={message} onChange={(e) => setMessage(e.target.value)} />
      <div className="ocr-buttons"><Button type="submit" loading={busy}>Open WhatsApp</Button></div>
    </form>
  );
}
