// Reading the text of whole-number boxes.

const digitsOf = (text: string) => text.replace(/\D/g, '');

/** Required form: read by its digits alone, empty reads 0. */
export function readRequiredWhole(text: string): number {
  const d = digitsOf(text);
  return d === '' ? 0 : Number(d);
}

/** Required form with negatives: empty or a lone "-" keeps the previous value, text that is no number too. */
export function readSignedWhole(text: string, previous: number): number {
  const t = text.trim();
  if (t === '' || t === '-') return previous;
  const n = Number(t);
  return Number.isFinite(n) ? Math.round(n) : previous;
}

/** Optional form: empty reads as no value, else its digits. */
export function readOptionalWhole(text: string): number | null {
  const d = digitsOf(text);
  return d === '' ? null : Number(d);
}

export type WholeForm = 'required' | 'optional' | 'signed';

/**
 * The text a whole-number box shows: what the user typed while it still
 * reads as the value, else the value itself (0 shows empty unless the box is
 * optional). So a value the owner caps or resets never hides behind old text.
 */
export function numberBoxText(draft: string | null, value: number | null, form: WholeForm): string {
  if (draft !== null) {
    const reads =
      form === 'optional' ? readOptionalWhole(draft) : form === 'signed' ? readSignedWhole(draft, value ?? 0) : readRequiredWhole(draft);
    if (reads === value) return draft;
  }
  if (value === null || (form !== 'optional' && value === 0)) return '';
  return String(value);
}

/** Arrow Up / Down on a quantity box: by the step, never below the minimum (none when negatives are allowed). */
export function stepWhole(value: number, direction: 1 | -1, step = 1, min: number | null = 0): number {
  const next = value + direction * step;
  return min === null ? next : Math.max(min, next);
}

/** Width of a plain quantity box: its text length in characters (at least `minChars`) plus 2 rem. */
export function quantityBoxWidth(text: string, minChars = 2): string {
  return `calc(${Math.max(text.length, minChars)}ch + 2rem)`;
}
