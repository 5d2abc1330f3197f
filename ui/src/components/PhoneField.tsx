import { useEffect, useId, useState } from 'react';
import { composePhone, parsePhone, phoneCountry, phoneLengthError, PHONE_COUNTRIES } from './phone';

export interface PhoneFieldProps {
  label: string;
  name: string;
  value: string;
  onChange: (value: string) => void;
  error?: string | null;
  required?: boolean;
}

/** A country-code select and a digits-only national number. */
export function PhoneField({ label, name, value, onChange, error, required }: PhoneFieldProps) {
  const parsed = parsePhone(value);
  const [code, setCode] = useState(parsed.code);
  const codeId = useId();

  // When the value changes from outside to a number of another country, the select follows.
  useEffect(() => {
    if (parsed.number !== '' && parsed.code !== code) setCode(parsed.code);
  }, [value]);

  const country = phoneCountry(code);
  const number = parsed.number.slice(0, country.digits);
  const shownError = error || phoneLengthError(code, number);

  return (
    <div className={shownError ? 'field field-invalid' : 'field'}>
      <label className="field-label" htmlFor={name}>{label}</label>
      <div className="field-control phone-field">
        <select
          id={codeId}
          aria-label="Country code"
          className="input phone-code"
          value={code}
          onChange={(e) => {
            const next = phoneCountry(e.target.value);
            setCode(next.code);
            onChange(composePhone(next.code, number.slice(0, next.digits)));
          }}
        >
          {PHONE_COUNTRIES.map((c) => (
            <option key={c.code} value={c.code}>{`${c.code} ${c.name}`}</option>
          ))}
        </select>
        <input
          id={name}
          name={name}
          className="input"
          type="tel"
          inputMode="numeric"
          required={required}
          placeholder={'0'.repeat(country.digits)}
          value={number}
          onChange={(e) => onChange(composePhone(code, e.target.value.replace(/\D/g, '').slice(0, country.digits)))}
        />
      </div>
      {shownError ? <div className="field-error">{shownError}</div> : null}
    </div>
  );
}
