import { useState, type InputHTMLAttributes, type KeyboardEvent, type ReactNode, type SelectHTMLAttributes } from 'react';
import { numberBoxText, readOptionalWhole, readRequiredWhole, readSignedWhole, stepWhole } from './numberText';

interface FieldFrameProps {
  id: string;
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  suffix?: ReactNode;
  children: ReactNode;
}

function FieldFrame({ id, label, hint, error, suffix, children }: FieldFrameProps) {
  return (
    <div className={error ? 'field field-invalid' : 'field'}>
      <label className="field-label" htmlFor={id}>{label}</label>
      <div className="field-control">
        {children}
        {suffix ? <span className="field-suffix">{suffix}</span> : null}
      </div>
      {error ? (
        <div className="field-error" id={`${id}-error`}>{error}</div>
      ) : hint ? (
        <div className="field-hint">{hint}</div>
      ) : null}
    </div>
  );
}

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'size'> {
  label: ReactNode;
  name: string;
  hint?: ReactNode;
  error?: ReactNode;
  suffix?: ReactNode;
}

/** Label, input, optional suffix, hint (only without an error) and error. The id defaults to the name. */
export function TextField({ label, name, id, hint, error, suffix, type = 'text', onWheel, ...rest }: TextFieldProps) {
  const inputId = id ?? name;
  return (
    <FieldFrame id={inputId} label={label} hint={hint} error={error} suffix={suffix}>
      <input
        id={inputId}
        name={name}
        type={type}
        className="input"
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? `${inputId}-error` : undefined}
        onWheel={(e) => {
          // the wheel scrolls the page; it never changes a number
          if (type === 'number') e.currentTarget.blur();
          onWheel?.(e);
        }}
        {...rest}
      />
    </FieldFrame>
  );
}

export interface SelectFieldProps extends SelectHTMLAttributes<HTMLSelectElement> {
  label: ReactNode;
  name: string;
  hint?: ReactNode;
  error?: ReactNode;
  children: ReactNode;
}

export function SelectField({ label, name, id, hint, error, children, ...rest }: SelectFieldProps) {
  const selectId = id ?? name;
  return (
    <FieldFrame id={selectId} label={label} hint={hint} error={error}>
      <select id={selectId} name={name} className="input" aria-invalid={error ? true : undefined} {...rest}>
        {children}
      </select>
    </FieldFrame>
  );
}

interface NumberFieldBase extends Omit<TextFieldProps, 'value' | 'onChange' | 'type' | 'min' | 'step'> {
  min?: number;
  step?: number;
  allowNegative?: boolean;
}

export type NumberFieldProps =
  | (NumberFieldBase & { optional?: false; value: number; onValueChange: (v: number) => void })
  | (NumberFieldBase & { optional: true; value: number | null; onValueChange: (v: number | null) => void });

/** A whole-number field: arrows step by `step`, never below the minimum. */
export function NumberField(props: NumberFieldProps) {
  const { min = 0, step = 1, allowNegative = false, optional, value, onValueChange, onKeyDown, ...rest } = props;
  const [draft, setDraft] = useState<string | null>(null);
  const shown = numberBoxText(draft, value, optional ? 'optional' : allowNegative ? 'signed' : 'required');

  const emit = (v: number | null) => (onValueChange as (v: number | null) => void)(v);

  const onText = (text: string) => {
    setDraft(text);
    if (optional) emit(readOptionalWhole(text));
    else if (allowNegative) emit(readSignedWhole(text, value ?? 0));
    else emit(readRequiredWhole(text));
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      setDraft(null);
      emit(stepWhole(value ?? 0, e.key === 'ArrowUp' ? 1 : -1, step, allowNegative ? null : min));
    }
    onKeyDown?.(e);
  };

  return (
    <TextField
      {...rest}
      type="number"
      inputMode="numeric"
      min={allowNegative ? undefined : min}
      step={step}
      value={shown}
      onChange={(e) => onText(e.target.value)}
      onBlur={(e) => {
        setDraft(null);
        rest.onBlur?.(e);
      }}
      onKeyDown={onKey}
    />
  );
}
