export const BUSINESS_TYPES = ['retail', 'restaurant', 'clothing', 'distributor', 'manufacturing'] as const;

export type BusinessType = (typeof BUSINESS_TYPES)[number];

/** Trimmed and lower-cased, kept only when it is one of the five types; else "". */
export function normalizeBusinessType(value: string | null | undefined): BusinessType | '' {
  const v = (value ?? '').trim().toLowerCase();
  return (BUSINESS_TYPES as readonly string[]).includes(v) ? (v as BusinessType) : '';
}

export function businessTypeOrRetail(value: string | null | undefined): BusinessType {
  return normalizeBusinessType(value) || 'retail';
}

const LABELS: Record<BusinessType, string> = {
  retail: 'Retail',
  restaurant: 'Restaurant',
  clothing: 'Clothing',
  distributor: 'Distributor',
  manufacturing: 'Manufacturing',
};

export function businessTypeLabel(value: string | null | undefined): string {
  const t = normalizeBusinessType(value);
  return t ? LABELS[t] : 'Shop';
}

/** The cards of the business-type screen, in order. */
export const BUSINESS_TYPE_CHOICES: ReadonlyArray<{ id: BusinessType; label: string; line: string }> = [
  { id: 'retail', label: 'Retail', line: 'Shops & counters' },
  { id: 'restaurant', label: 'Restaurant', line: 'Restaurants & cafes' },
  { id: 'clothing', label: 'Clothing', line: 'Boutiques & garment shops' },
  { id: 'distributor', label: 'Distributor', line: 'Stockists & wholesalers' },
  { id: 'manufacturing', label: 'Manufacturing', line: 'Factories & production units' },
];
