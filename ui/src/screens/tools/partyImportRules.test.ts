import { describe, expect, it } from 'vitest';
import { PARTY_TEMPLATE_HEADER, monthLabel, partiesText, previewParties } from './partyImportRules';

describe('party import preview', () => {
  it.each([
    ['a header plus a quoted name without GSTIN and opening', `${PARTY_TEMPLATE_HEADER}\n"Acme",,9876543210,33`,
      [{ name: 'Acme', gstin: '', phone: '9876543210', state: '33', opening: '0' }]],
    ['the header further down is a party named Name', `Demo,,,,5\r\n${PARTY_TEMPLATE_HEADER}`,
      [{ name: 'Demo', gstin: '', phone: '', state: '', opening: '5' }, { name: 'Name', gstin: 'GSTIN', phone: 'Phone', state: 'State', opening: 'OpeningBalance' }]],
    ['an empty first cell is dropped', `${PARTY_TEMPLATE_HEADER}\n,22AAAAA0000A1Z5,1,2,3\n\n`, []],
    ['a quoted comma splits the name', `${PARTY_TEMPLATE_HEADER}\n"Shah, Sons",,,`,
      [{ name: 'Shah', gstin: 'Sons', phone: '', state: '', opening: '0' }]],
  ])('%s', (_name, text, want) => {
    expect(previewParties(text)).toEqual(want);
  });

  it('names a month for the workbook file', () => {
    expect(`Ledgora ${monthLabel('2025-03')}.xlsx`).toBe('Ledgora March 2025.xlsx');
    expect(monthLabel('2025')).toBe('January 2025');
  });

  it('counts parties', () => {
    expect(partiesText(1)).toBe('1 party');
    expect(partiesText(3)).toBe('3 parties');
  });
});
