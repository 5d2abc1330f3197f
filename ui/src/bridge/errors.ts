/**
 * The text of a failed call: a text unchanged, an object's `message` member
 * as text, anything else in its text form.
 */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason !== null && typeof reason === 'object' && 'message' in reason) {
    return String((reason as { message: unknown }).message);
  }
  return String(reason);
}
