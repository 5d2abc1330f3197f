// Phone numbers as "<dial code> <national number>".

export interface PhoneCountry {
  code: string;
  name: string;
  digits: number;
}

export const PHONE_COUNTRIES: readonly PhoneCountry[] = [
  { code: '+91', name: 'India', digits: 10 },
  { code: '+1', name: 'USA / Canada', digits: 10 },
  { code: '+44', name: 'United Kingdom', digits: 10 },
  { code: '+61', name: 'Australia', digits: 9 },
  { code: '+65', name: 'Singapore', digits: 8 },
  { code: '+60', name: 'Malaysia', digits: 10 },
  { code: '+971', name: 'UAE', digits: 9 },
  { code: '+966', name: 'Saudi Arabia', digits: 9 },
  { code: '+974', name: 'Qatar', digits: 8 },
  { code: '+968', name: 'Oman', digits: 8 },
  { code: '+977', name: 'Nepal', digits: 10 },
  { code: '+880', name: 'Bangladesh', digits: 10 },
  { code: '+94', name: 'Sri Lanka', digits: 9 },
  { code: '+64', name: 'New Zealand', digits: 9 },
  { code: '+27', name: 'South Africa', digits: 9 },
];

export const DEFAULT_DIAL_CODE = '+91';

const LONGEST_FIRST = [...PHONE_COUNTRIES].sort((a, b) => b.code.length - a.code.length);

export function phoneCountry(code: string): PhoneCountry {
  return PHONE_COUNTRIES.find((c) => c.code === code) ?? PHONE_COUNTRIES[0]!;
}

export function parsePhone(value: string | null | undefined): { code: string; number: string } {
  const v = (value ?? '').trim();
  if (v === '') return { code: DEFAULT_DIAL_CODE, number: '' };
  const digits = v.replace(/\D/g, '');
  if (v.startsWith('+')) {
    const match = LONGEST_FIRST.find((c) => digits.startsWith(c.code.slice(1)));
    if (match) return { code: match.code, number: digits.slice(match.code.length - 1) };
  }
  return { code: DEFAULT_DIAL_CODE, number: digits };
}

export function composePhone(code: string, number: string): string {
  return number === '' ? '' : `${code} ${number}`;
}

/** The digit-count message, when a number is present and of the wrong length. */
export function phoneLengthError(code: string, number: string): string | null {
  const want = phoneCountry(code).digits;
  return number !== '' && number.length !== want ? `Enter ${want} digits` : null;
}
