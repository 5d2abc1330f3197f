// Reading and showing the text of number boxes: amounts (two decimal places),
// quantities (three), percents (two) and counts (whole numbers). A typed
// text either reads as one value or is refused with a reason the box shows;
// a refused character is never folded into the digits.

export type BoxKind = 'money' | 'qty' | 'percent' | 'whole';

export const PLACES: Readonly<Record<BoxKind, number>> = { money: 2, qty: 3, percent: 2, whole: 0 };

export interface BoxRule {
  places: number;
  negative?: boolean;
}

export type BoxRead = { ok: true; value: number | null } | { ok: false; reason: string };

/** More integer digits than this cannot be held exactly with the decimals. */
const MAX_WHOLE_DIGITS = 12;

const refuse = (reason: string): BoxRead => ({ ok: false, reason });

export function placesText(places: number): string {
  return places === 1 ? 'At most 1 decimal place' : `At most ${places} decimal places`;
}

/**
 * Reads a box's text. Blanks around it are ignored; commas group the digits
 * before the point; an empty text (or a lone "-" or ".") reads as no value.
 */
export function readBoxText(text: string, rule: BoxRule): BoxRead {
  let body = text.trim();
  let sign = 1;
  if (body.startsWith('-')) {
    if (!rule.negative) return refuse('Cannot be negative');
    body = body.slice(1);
    sign = -1;
  }
  if (/[^0-9.,]/.test(body)) return refuse(rule.places === 0 ? 'Digits only' : 'Digits and one decimal point only');
  const point = body.indexOf('.');
  if (point >= 0 && rule.places === 0) return refuse('Whole numbers only');
  if (point !== body.lastIndexOf('.')) return refuse('Only one decimal point');
  const whole = point >= 0 ? body.slice(0, point) : body;
  const fraction = point >= 0 ? body.slice(point + 1) : '';
  if (fraction.includes(',')) return refuse('Commas go before the decimal point only');
  if (whole.startsWith(',') || whole.includes(',,') || (point >= 0 && whole.endsWith(','))) {
    return refuse('A comma goes between digits');
  }
  if (fraction.length > rule.places) return refuse(placesText(rule.places));
  const digits = whole.replace(/,/g, '').replace(/^0+(?=\d)/, '');
  if (digits.length > MAX_WHOLE_DIGITS) return refuse('Too large a number');
  if (digits === '' && fraction === '') return { ok: true, value: null };
  const n = Number(`${digits || '0'}.${fraction || '0'}`);
  return { ok: true, value: n === 0 ? 0 : sign * n };
}

/** How an empty box reads: 0 (required), no value (optional), or the value it had (signed). */
export type BoxForm = 'required' | 'optional' | 'signed';

/** A held value written for the box: money with a fraction shows both places ("49.50"); 0 shows empty unless optional. */
export function valueText(value: number | null, rule: BoxRule, form: BoxForm): string {
  if (value === null || !Number.isFinite(value)) return '';
  if (value === 0 && form !== 'optional') return '';
  const text = String(Number(value.toPrecision(15)));
  if (rule.places === 2 && /\.\d$/.test(text)) return `${text}0`;
  return text;
}

/**
 * The text a box shows: what was typed while it still reads as the value the
 * box holds (or, while the box has focus, a zero or empty start that the
 * owner may not take, such as "0." on the way to "0.5"); else the value
 * itself. So a value the owner caps or resets never hides behind old text.
 */
export function numberBoxText(draft: string | null, value: number | null, rule: BoxRule, form: BoxForm): string {
  if (draft !== null) {
    const r = readBoxText(draft, rule);
    if (r.ok) {
      const reads = r.value ?? (form === 'required' ? 0 : null);
      if (reads === value || reads === 0 || reads === null) return draft;
      if (form === 'signed' && r.value === null) return draft;
    }
  }
  return valueText(value, rule, form);
}

/** One change of a box's text: the new draft and refusal, and the value to hand the owner (absent: none). */
export interface BoxChange {
  draft: string | null;
  refusal: string;
  emit?: { value: number | null };
}

/**
 * A text typed (or pasted) into a box that showed `shown` and said `refusal`:
 * a refused text leaves the box as it was and says why; an accepted one that
 * goes on from what was shown keeps what was said, one typed afresh clears it.
 */
export function typeInBox(text: string, shown: string, rule: BoxRule, form: BoxForm, refusal = ''): BoxChange {
  const r = readBoxText(text, rule);
  if (!r.ok) return { draft: shown, refusal: r.reason };
  const said = text.startsWith(shown) ? refusal : '';
  if (r.value === null) {
    if (form === 'signed') return { draft: text, refusal: said };
    return { draft: text, refusal: said, emit: { value: form === 'optional' ? null : 0 } };
  }
  return { draft: text, refusal: said, emit: { value: r.value } };
}

/** Arrow Up / Down: by the step, never below the minimum (none when `min` is null), kept to the box's places. */
export function stepValue(value: number, direction: 1 | -1, step = 1, min: number | null = 0, places = 0): number {
  const f = 10 ** places;
  const next = Math.round((value + direction * step) * f) / f;
  return min === null ? next : Math.max(min, next);
}

/** Width of a plain quantity box: its text length in characters (at least `minChars`) plus 2 rem. */
export function quantityBoxWidth(text: string, minChars = 2): string {
  return `calc(${Math.max(text.length, minChars)}ch + 2rem)`;
}
