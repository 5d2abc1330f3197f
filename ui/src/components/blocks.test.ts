import { describe, expect, it } from 'vitest';
import { numberBoxText, readOptionalWhole, readRequiredWhole, readSignedWhole, stepWhole, quantityBoxWidth } from './numberText';
import { composePhone, parsePhone, phoneLengthError } from './phone';
import { pageWindow } from './tablePaging';

describe('phone numbers', () => {
  it.each([
    ['+971 501234567', '+971', '501234567'],
    ['+1 4155550123', '+1', '4155550123'],
    ['98765 43210', '+91', '9876543210'],
    ['', '+91', ''],
    ['+999 123', '+91', '999123'],
    ['+44 (20) 7946-0958', '+44', '2079460958'],
  ])('%j reads as %s %s', (value, code, number) => {
    expect(parsePhone(value)).toEqual({ code, number });
  });

  it('asks for the right digit count and writes the value back', () => {
    expect(phoneLengthError('+91', '987654321')).toBe('Enter 10 digits');
    expect(phoneLengthError('+91', '9876543210')).toBeNull();
    expect(phoneLengthError('+91', '')).toBeNull();
    expect(composePhone('+65', '81234567')).toBe('+65 81234567');
    expect(composePhone('+65', '')).toBe('');
  });
});

describe('whole-number boxes', () => {
  it('reads the required form by its digits, empty as 0', () => {
    expect(readRequiredWhole('')).toBe(0);
    expect(readRequiredWhole('1,250')).toBe(1250);
    expect(readRequiredWhole('2.5')).toBe(25);
  });

  it('keeps the previous value for a lone minus or no number when negatives are allowed', () => {
    expect(readSignedWhole('-', 7)).toBe(7);
    expect(readSignedWhole('', 7)).toBe(7);
    expect(readSignedWhole('abc', 7)).toBe(7);
    expect(readSignedWhole('-3.6', 7)).toBe(-4);
  });

  it('reads an emptied optional box as no value', () => {
    expect(readOptionalWhole('')).toBeNull();
    expect(readOptionalWhole('12')).toBe(12);
  });

  it('shows the typed text only while it still reads as the value', () => {
    // [typed text or none, value, form, shown]
    const cases: Array<[string | null, number | null, 'required' | 'optional' | 'signed', string]> = [
      [null, 0, 'required', ''],
      [null, 12, 'required', '12'],
      [null, null, 'optional', ''],
      [null, 0, 'optional', '0'],
      ['007', 7, 'required', '007'],
      ['', 0, 'required', ''],
      ['15', 10, 'required', '10'], // the owner capped 15 at 10: the box must say 10
      ['5', 1, 'required', '1'], // the owner reset the box after a save
      ['', 3, 'optional', '3'],
      ['-', -2, 'signed', '-'],
      ['-3', 9, 'signed', '9'],
      [null, 0, 'signed', ''],
    ];
    for (const [draft, value, form, shown] of cases) {
      expect(numberBoxText(draft, value, form), JSON.stringify([draft, value, form])).toBe(shown);
    }
  });

  it('steps with the arrows, never below the minimum', () => {
    expect(stepWhole(0, -1)).toBe(0);
    expect(stepWhole(3, 1, 5)).toBe(8);
    expect(stepWhole(0, -1, 1, null)).toBe(-1);
    expect(quantityBoxWidth('5')).toBe('calc(2ch + 2rem)');
    expect(quantityBoxWidth('12345')).toBe('calc(5ch + 2rem)');
  });
});

describe('table paging', () => {
  it('shows 1–50 of 120 on the first page and the rest on the last', () => {
    expect(pageWindow(120, 0, 50)).toEqual({ start: 0, end: 50, pageCount: 3, footer: '1–50 of 120' });
    expect(pageWindow(120, 2, 50)).toEqual({ start: 100, end: 120, pageCount: 3, footer: '101–120 of 120' });
  });

  it('shows every row without a footer when they fit or the page size is 0', () => {
    expect(pageWindow(30, 1, 50)).toEqual({ start: 0, end: 30, pageCount: 1, footer: null });
    expect(pageWindow(500, 0, 0)).toEqual({ start: 0, end: 500, pageCount: 1, footer: null });
  });
});
