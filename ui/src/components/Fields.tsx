import { useId, useState, type ChangeEvent, type FocusEvent, type InputHTMLAttributes, type KeyboardEvent, type ReactNode, type SelectHTMLAttributes } from 'react';
import { numberBoxText, PLACES, readBoxText, stepValue, typeInBox, type BoxForm, type BoxKind, type BoxRule } from './numberText';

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

/** What a number box needs of its owner. */
export interface NumberBoxOptions {
  /** money: two decimal places; qty: three; percent: two; whole: none (the default). */
  kind?: BoxKind;
  /** Decimal places in place of the kind's (a unit's own precision). */
  places?: number;
  min?: number;
  step?: number;
  allowNegative?: boolean;
}

type NumberBoxValue =
  | { optional?: false; value: number; onValueChange: (v: number) => void }
  | { optional: true; value: number | null; onValueChange: (v: number | null) => void };

/**
 * The state of one number box: the text shown, the refusal of a keystroke
 * (kept while typing goes on from it, until the box loses focus) and the
 * input's handlers.
 */
export function useNumberBox(opts: NumberBoxOptions & NumberBoxValue & { onKeyDown?: (e: KeyboardEvent<HTMLInputElement>) => void; onBlur?: (e: FocusEvent<HTMLInputElement>) => void }) {
  const { kind = 'whole', min = 0, step = 1, allowNegative = false, optional, value, onValueChange } = opts;
  const rule: BoxRule = { places: opts.places ?? PLACES[kind], negative: allowNegative };
  const form: BoxForm = optional ? 'optional' : allowNegative ? 'signed' : 'required';
  const [draft, setDraft] = useState<string | null>(null);
  const [refusal, setRefusal] = useState('');
  const shown = numberBoxText(draft, value, rule, form);
  const emit = (v: number | null) => (onValueChange as (v: number | null) => void)(v);

  const input = {
    type: 'text',
    inputMode: rule.places > 0 ? ('decimal' as const) : ('numeric' as const),
    autoComplete: 'off',
    value: shown,
    onChange: (e: ChangeEvent<HTMLInputElement>) => {
      const change = typeInBox(e.target.value, shown, rule, form, refusal);
      setDraft(change.draft);
      setRefusal(change.refusal);
      if (change.emit) emit(change.emit.value);
    },
    onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => {
      if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
        e.preventDefault();
        setDraft(null);
        emit(stepValue(value ?? 0, e.key === 'ArrowUp' ? 1 : -1, step, allowNegative ? null : min, rule.places));
      }
      opts.onKeyDown?.(e);
    },
    onBlur: (e: FocusEvent<HTMLInputElement>) => {
      setDraft(null);
      setRefusal('');
      opts.onBlur?.(e);
    },
  };
  return { input, refusal };
}

type NumberFieldBase = Omit<TextFieldProps, 'value' | 'onChange' | 'type' | 'min' | 'step'> & NumberBoxOptions;

export type NumberFieldProps = NumberFieldBase & NumberBoxValue;

/** A labelled number box; a refused keystroke is said in the field's error line. */
export function NumberField(props: NumberFieldProps) {
  const { kind, places, min, step, allowNegative, optional, value, onValueChange, onKeyDown, onBlur, error, ...rest } = props;
  const box = useNumberBox({ kind, places, min, step, allowNegative, optional, value, onValueChange, onKeyDown, onBlur } as Parameters<typeof useNumberBox>[0]);
  return <TextField {...rest} {...box.input} error={box.refusal || error} />;
}

export type NumberInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type' | 'min' | 'step'> & NumberBoxOptions & NumberBoxValue;

/** A bare number box (in a table cell or a line of controls); a refusal shows just under it. */
export function NumberInput(props: NumberInputProps) {
  const { kind, places, min, step, allowNegative, optional, value, onValueChange, onKeyDown, onBlur, className, id, ...rest } = props;
  const box = useNumberBox({ kind, places, min, step, allowNegative, optional, value, onValueChange, onKeyDown, onBlur } as Parameters<typeof useNumberBox>[0]);
  const generated = useId();
  const inputId = id ?? generated;
  return (
    <span className={box.refusal ? 'num-box num-box-invalid' : 'num-box'}>
      <input
        {...rest}
        {...box.input}
        id={inputId}
        className={className ?? 'input'}
        aria-invalid={box.refusal ? true : undefined}
        aria-describedby={box.refusal ? `${inputId}-refusal` : undefined}
      />
      {box.refusal ? <span className="num-box-error" id={`${inputId}-refusal`} role="alert">{box.refusal}</span> : null}
    </span>
  );
}

type TextHeld = { value: string; onTextChange: (text: string) => void };

/** The value of a box whose owner keeps its text: what the text reads as, or none. */
function heldValue(text: string, opts: NumberBoxOptions): number | null {
  const r = readBoxText(text, { places: opts.places ?? PLACES[opts.kind ?? 'whole'], negative: opts.allowNegative });
  return r.ok ? r.value : null;
}

/** A labelled number box whose owner keeps the text: it is handed the number typed, written plainly ("1250" for "1,250"). */
export function NumberTextField({ value, onTextChange, ...rest }: NumberFieldBase & TextHeld) {
  return <NumberField {...rest} optional value={heldValue(value, rest)} onValueChange={(v) => onTextChange(v === null ? '' : String(v))} />;
}

/** The bare form of `NumberTextField`. */
export function NumberTextInput({ value, onTextChange, ...rest }: Omit<NumberInputProps, 'value' | 'onValueChange' | 'optional'> & TextHeld) {
  return <NumberInput {...rest} optional value={heldValue(value, rest)} onValueChange={(v) => onTextChange(v === null ? '' : String(v))} />;
}
