export function isValidEmail(value: string | null | undefined): boolean {
  const v = (value ?? '').trim();
  return v !== '' && v.length <= 254 && /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(v);
}
