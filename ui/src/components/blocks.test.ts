import { describe, expect, it } from 'vitest';
import { numberBoxText, PLACES, quantityBoxWidth, readBoxText, stepValue, typeInBox, valueText, type BoxForm, type BoxRule } from './numberText';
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

type Owner = (typed: number | null, held: number | null) => number | null;

/**
 * A person at a box: selects what it shows, then types key by key (or pastes
 * the whole text at once). Each keystroke goes through the box's own step,
 * the owner takes (or caps, or ignores) the value, and the box shows what it
 * shows after that; leaving the box drops the typed text.
 */
function typeAsPerson(rule: BoxRule, form: BoxForm, start: number | null, text: string, opts: { owner?: Owner; paste?: boolean } = {}) {
  let value = start;
  let draft: string | null = null;
  let refusal = '';
  let shown = numberBoxText(draft, value, rule, form);
  const keys = opts.paste ? [text] : [...text];
  keys.forEach((key, i) => {
    // the first key (or the paste) replaces the selected text
    const c = typeInBox(i === 0 ? key : shown + key, shown, rule, form, refusal);
    draft = c.draft;
    refusal = c.refusal;
    if (c.emit) value = opts.owner ? opts.owner(c.emit.value, value) : c.emit.value;
    shown = numberBoxText(draft, value, rule, form);
  });
  return { value, shown, refusal, after: numberBoxText(null, value, rule, form) };
}

const money: BoxRule = { places: PLACES.money };
const qty: BoxRule = { places: PLACES.qty };
const whole: BoxRule = { places: PLACES.whole };

describe('number boxes', () => {
  // [box, typed, value held, text shown while typing, refusal shown]
  const boxes: Record<string, { rule: BoxRule; form: BoxForm; start: number | null; owner?: Owner }> = {
    'sale line price': { rule: money, form: 'required', start: 0 },
    'sale line quantity': { rule: qty, form: 'required', start: 1 },
    'item sale price': { rule: money, form: 'required', start: 0 },
    // the recipe keeps what is typed; an empty box counts as 1 only when the line is added
    'recipe qty used': { rule: qty, form: 'required', start: 1 },
    'payment amount': { rule: money, form: 'required', start: 0 },
  };
  const typed: Array<[string, string, number, string, string]> = [
    ['item sale price', '49.50', 49.5, '49.50', ''],
    ['sale line price', '42.50', 42.5, '42.50', ''],
    ['sale line quantity', '1.5', 1.5, '1.5', ''],
    ['recipe qty used', '0.2', 0.2, '0.2', ''],
    ['payment amount', '1,250', 1250, '1,250', ''],
    ['sale line quantity', '1,250', 1250, '1,250', ''],
    // the second point is refused and said; the 3 after it is a digit like any other
    ['payment amount', '1.2.3', 1.23, '1.23', 'Only one decimal point'],
    ['sale line quantity', '1.2.3', 1.23, '1.23', 'Only one decimal point'],
    ['item sale price', '12.345', 12.34, '12.34', 'At most 2 decimal places'],
    ['payment amount', '12.345', 12.34, '12.34', 'At most 2 decimal places'],
    ['sale line quantity', '12.345', 12.345, '12.345', ''],
    ['recipe qty used', '0.0005', 0, '0.000', 'At most 3 decimal places'],
    ['item sale price', 'abc', 0, '', 'Digits and one decimal point only'],
    ['recipe qty used', 'abc', 1, '1', 'Digits and one decimal point only'],
    ['payment amount', '-5', 5, '5', 'Cannot be negative'],
    ['sale line price', '1,25,000.75', 125000.75, '1,25,000.75', ''],
  ];
  it.each(typed)('%s: typing %j after selecting the box holds %d', (box, text, value, shown, refusal) => {
    const b = boxes[box]!;
    const r = typeAsPerson(b.rule, b.form, b.start, text, { owner: b.owner });
    expect({ value: r.value, shown: r.shown, refusal: r.refusal }).toEqual({ value, shown, refusal });
  });

  it.each([
    ['49.50', money, { ok: true, value: 49.5 }],
    ['1,250', money, { ok: true, value: 1250 }],
    ['  7  ', whole, { ok: true, value: 7 }],
    ['', money, { ok: true, value: null }],
    ['.', money, { ok: true, value: null }],
    ['.5', money, { ok: true, value: 0.5 }],
    ['1.2.3', money, { ok: false, reason: 'Only one decimal point' }],
    ['12.345', money, { ok: false, reason: 'At most 2 decimal places' }],
    ['12.345', qty, { ok: true, value: 12.345 }],
    ['2.5', whole, { ok: false, reason: 'Whole numbers only' }],
    ['abc', money, { ok: false, reason: 'Digits and one decimal point only' }],
    ['12a', whole, { ok: false, reason: 'Digits only' }],
    ['1e5', money, { ok: false, reason: 'Digits and one decimal point only' }],
    ['1.2,5', money, { ok: false, reason: 'Commas go before the decimal point only' }],
    [',5', money, { ok: false, reason: 'A comma goes between digits' }],
    ['1,,5', money, { ok: false, reason: 'A comma goes between digits' }],
    ['1,.5', money, { ok: false, reason: 'A comma goes between digits' }],
    ['1234567890123', money, { ok: false, reason: 'Too large a number' }],
    ['-3.5', { places: 3, negative: true }, { ok: true, value: -3.5 }],
    ['-0', { places: 3, negative: true }, { ok: true, value: 0 }],
  ])('a pasted %j reads as %j', (text, rule, read) => {
    expect(readBoxText(text, rule)).toEqual(read);
  });

  it('refuses a pasted text whole and keeps the value the box held', () => {
    expect(typeAsPerson(money, 'required', 42.5, '1.2.3', { paste: true })).toEqual({ value: 42.5, shown: '42.50', refusal: 'Only one decimal point', after: '42.50' });
    expect(typeAsPerson(money, 'required', 42.5, '12.345', { paste: true })).toMatchObject({ value: 42.5, refusal: 'At most 2 decimal places' });
  });

  it('replaces a default of 1 when the shopkeeper selects it and types', () => {
    // the point-of-sale line takes no quantity of 0: its "0" is held on the way to 0.5
    const posLine: Owner = (typed, held) => (typed !== null && typed > 0 ? typed : held);
    expect(typeAsPerson(qty, 'required', 1, '0.5', { owner: posLine })).toMatchObject({ value: 0.5, shown: '0.5' });
    expect(typeAsPerson(qty, 'required', 1, '0', { owner: posLine })).toMatchObject({ value: 1, shown: '0', after: '1' });
    expect(typeAsPerson(qty, 'required', 1, '0.2')).toMatchObject({ value: 0.2, shown: '0.2' });
  });

  it('shows the value the owner holds when it caps what was typed', () => {
    const capAt4: Owner = (typed) => Math.min(typed ?? 0, 4);
    expect(typeAsPerson(qty, 'required', 1, '6', { owner: capAt4 })).toMatchObject({ value: 4, shown: '4' });
    expect(typeAsPerson(qty, 'required', 1, '45', { owner: capAt4 })).toMatchObject({ value: 4, shown: '4' });
  });

  it('writes a held value for its box', () => {
    // [value, rule, form, shown]
    const cases: Array<[number | null, BoxRule, BoxForm, string]> = [
      [49.5, money, 'required', '49.50'],
      [120, money, 'required', '120'],
      [0, money, 'required', ''],
      [0, money, 'optional', '0'],
      [null, money, 'optional', ''],
      [0.1 + 0.2, money, 'required', '0.30'],
      [1.5, qty, 'required', '1.5'],
      [33.333, money, 'required', '33.333'],
    ];
    for (const [value, rule, form, shown] of cases) expect(valueText(value, rule, form), JSON.stringify([value, rule, form])).toBe(shown);
  });

  it('keeps a lone minus of a box that takes negatives and the value it had', () => {
    const signed: BoxRule = { places: 3, negative: true };
    expect(typeAsPerson(signed, 'signed', 7, '-')).toMatchObject({ value: 7, shown: '-' });
    expect(typeAsPerson(signed, 'signed', 7, '-2.5')).toMatchObject({ value: -2.5, shown: '-2.5' });
  });

  it('keeps a refusal while typing goes on from it and clears it when the box is typed afresh', () => {
    expect(typeInBox('1.23', '1.2', money, 'required', 'Only one decimal point').refusal).toBe('Only one decimal point');
    expect(typeInBox('4', '12.34', money, 'required', 'Digits and one decimal point only').refusal).toBe('');
    expect(typeAsPerson(money, 'required', 12.34, '42.50')).toMatchObject({ value: 42.5, refusal: '' });
  });

  it('reads an emptied box as 0, or as no value when optional', () => {
    expect(typeInBox('', '12', money, 'required').emit).toEqual({ value: 0 });
    expect(typeInBox('', '12', money, 'optional').emit).toEqual({ value: null });
  });

  it('steps with the arrows, never below the minimum, to the box places', () => {
    expect(stepValue(0, -1)).toBe(0);
    expect(stepValue(3, 1, 5)).toBe(8);
    expect(stepValue(0, -1, 1, null)).toBe(-1);
    expect(stepValue(0.1, 1, 0.2, 0, 2)).toBe(0.3);
    expect(stepValue(1.5, -1, 1, 0, 3)).toBe(0.5);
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
