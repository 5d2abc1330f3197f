import { describe, expect, it } from 'vitest';
import { businessTypeLabel, businessTypeOrRetail, normalizeBusinessType } from './businessType';

describe('business type normalisation', () => {
  it.each([
    [' Restaurant ', 'restaurant', 'restaurant', 'Restaurant'],
    ['MANUFACTURING', 'manufacturing', 'manufacturing', 'Manufacturing'],
    ['clothing', 'clothing', 'clothing', 'Clothing'],
    ['grocery', '', 'retail', 'Shop'],
    ['', '', 'retail', 'Shop'],
    [null, '', 'retail', 'Shop'],
    ['retail shop', '', 'retail', 'Shop'],
  ])('%j normalises to %j, or-retail %j, label %j', (input, normal, orRetail, label) => {
    expect(normalizeBusinessType(input)).toBe(normal);
    expect(businessTypeOrRetail(input)).toBe(orRetail);
    expect(businessTypeLabel(input)).toBe(label);
  });
});
