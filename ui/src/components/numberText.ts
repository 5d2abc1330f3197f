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

/** Arrow Up / Down on a quantity box: by the step, never below the minimum (none when negatives are allowed). */
export function stepWhole(value: number, direction: 1 | -1, step = 1, min: number | null = 0): number {
  const next = value + direction * step;
  return min === null ? next : Math.max(min, next);
}

/** Width of a plain quantity box: its text length in characters (at least `minChars`) plus 2 rem. */
export function quantityBoxWidth(text: string, minChars = 2): string {
  return `calc(${Math.max(text.length, minChars)}ch + 2rem)`;
}
