import { describe, expect, it } from 'vitest';
import {
  addonNames,
  dishChoicesHint,
  kitchenLineName,
  floorMasthead,
  floorRemoveQuestion,
  lineDescription,
  linesToStore,
  tempLineId,
  mergeKey,
  nextFloorName,
  paidNotice,
  readPaidOutcome,
  serviceFigures,
  tableDetail,
  ticketTotals,
} from './restaurantRules';

const line = (quantity: number, price: number, gst_rate: number, voided = false) => ({ quantity, price, gst_rate, voided });

describe('ticket totals', () => {
  it('spreads a bill discount over the tax', () => {
    // 2 × 200 at 5%: CGST = SGST = 10; three quarters are left after ₹100 off: taxable 300, tax 15
    expect(ticketTotals([line(2, 200, 5)], 100)).toEqual({ itemTotal: 400, tax: 20, taxAfterDiscount: 15, discount: 100, roundOff: 0, billAmount: 315, quantity: 2 });
  });
  it('holds the discount to the item total and leaves out voided lines', () => {
    expect(ticketTotals([line(1, 100, 5), line(3, 50, 5, true)], 500)).toEqual({ itemTotal: 100, tax: 5, taxAfterDiscount: 0, discount: 100, roundOff: 0, billAmount: 0, quantity: 1 });
    expect(ticketTotals([line(1, 100, 18)], -5).billAmount).toBe(118);
  });
  it('shows the amount the saved bill will have, in whole rupees with its round-off', () => {
    // 299.52 at 5%: CGST = SGST = 7.488 → 7.49; 299.52 + 14.98 = 314.50, half a rupee up to 315
    expect(ticketTotals([line(1, 299.52, 5)], 0)).toMatchObject({ taxAfterDiscount: 14.98, roundOff: 0.5, billAmount: 315 });
    // 0.5 kg at 409.50 and 5%: 204.75 + 5.12 + 5.12 = 214.99 → 215
    expect(ticketTotals([line(0.5, 409.5, 5)], 0)).toMatchObject({ itemTotal: 204.75, taxAfterDiscount: 10.24, roundOff: 0.01, billAmount: 215, quantity: 0.5 });
    expect(ticketTotals([], 50)).toEqual({ itemTotal: 0, tax: 0, taxAfterDiscount: 0, discount: 0, roundOff: 0, billAmount: 0, quantity: 0 });
  });
});

describe('line wording', () => {
  it('describes variant and add-ons', () => {
    const l = { item_name: 'Pizza', variant_name: ' Large ', addons_json: JSON.stringify([{ id: 'a', name: 'Cheese', price: 30 }, { id: 'b', name: 'Olives', price: 20 }]) };
    expect(lineDescription(l)).toBe('Pizza (Large) + Cheese, Olives');
    expect(lineDescription({ item_name: 'Tea', variant_name: ' ', addons_json: null })).toBe('Tea');
  });
  it('reads add-ons as names, objects, a JSON text or raw text', () => {
    expect(addonNames('["Mint","Lime"]')).toEqual(['Mint', 'Lime']);
    expect(addonNames('"Mint"')).toEqual(['Mint']);
    expect(addonNames('extra spicy')).toEqual(['extra spicy']);
    expect(addonNames(null)).toEqual([]);
  });
  it.each([
    ['two sizes and add-ons', ['Half', 'Full'], 1, 'Half / Full · add-ons'],
    ['sizes only', ['Regular', 'Large'], 0, 'Regular / Large'],
    ['add-ons only', [], 2, 'add-ons'],
    ['four sizes are counted', ['S', 'M', 'L', 'XL'], 0, '4 sizes'],
    ['a size without a name is counted', ['Half', ' '], 0, '2 sizes'],
    ['no choice', [], 0, null],
  ])('hints a dish with %s', (_, names, addons, hint) => {
    expect(dishChoicesHint(names.map((name) => ({ name })), Array.from({ length: addons }))).toBe(hint);
  });
  it('words a kitchen line as the ticket does', () => {
    const half = { item_name: 'Half · Butter Chicken', dish_name: 'Butter Chicken', variant_name: 'Half', addons_json: '[{"id":"a","name":"Extra butter","price":30}]' };
    expect(kitchenLineName(half)).toBe('Butter Chicken (Half) + Extra butter');
    expect(kitchenLineName({ item_name: 'Tea', dish_name: 'Tea', variant_name: null, addons_json: null })).toBe('Tea');
    // An older back end sends the kitchen's wording alone.
    expect(kitchenLineName({ item_name: 'Half · Dal' })).toBe('Half · Dal');
  });
  it('merges on item, variant and add-ons', () => {
    expect(mergeKey({ item_id: 'i', variant_id: null, addons_json: null })).toBe('i||');
    expect(mergeKey({ item_id: 'i', variant_id: 'v', addons_json: '[]' })).not.toBe(mergeKey({ item_id: 'i', variant_id: 'v', addons_json: null }));
  });
});

describe('floor wording', () => {
  it('offers Ground Floor first, then the next number', () => {
    expect(nextFloorName(0)).toBe('Ground Floor');
    expect(nextFloorName(3)).toBe('Floor 4');
  });
  it('writes the masthead and a table detail', () => {
    expect(floorMasthead(null, [], 0)).toBe('Add a floor, then tables');
    expect(floorMasthead('Terrace', [{ occupied: true }], 1)).toBe('Terrace · 1 table · 1 seated');
    const rupees = (x: number) => `₹${x}`;
    expect(tableDetail({ occupied: true, guest_count: 2, bill_total: 450, guest_total: 0 }, rupees)).toBe('2 guests · ₹450');
    expect(tableDetail({ occupied: true, guest_count: 0, bill_total: 0, guest_total: 0 }, rupees)).toBe('—');
    expect(tableDetail({ occupied: false, guest_count: 3, bill_total: 10, guest_total: 0 }, rupees)).toBe('—');
  });
  it('asks about a floor with its tables', () => {
    expect(floorRemoveQuestion('Terrace', 4)).toBe('Remove Terrace and its 4 table(s)?');
    expect(floorRemoveQuestion('Terrace', 0)).toBe('Remove Terrace?');
  });
});

describe('lines sent to be stored', () => {
  it('sends a line not stored yet without an id, keeps stored ids and leaves out voided lines', () => {
    const fresh = { id: tempLineId(), voided: false };
    const stored = { id: '6f1c2a', voided: false };
    const voided = { id: '9b7d11', voided: true };
    expect(linesToStore([stored, fresh, voided]).map((l) => l.id)).toEqual(['6f1c2a', '']);
  });
});

describe('service dashboard figures', () => {
  const table = (occupied: boolean, guest_count?: number | null) => ({ occupied, guest_count });
  it('counts the occupied tables and their guests, a missing count as 0', () => {
    const f = serviceFigures([table(true, 4), table(false, 3), table(true, null), table(true, 2)], [], 1250.5);
    expect(f).toEqual({ openTables: 3, covers: 6, billsToday: 1250.5, unsentKot: 0 });
  });
  it('sums the unsent quantities to two decimals', () => {
    // 0.333 + 0.333 = 0.666, shown as 0.67; 1.25 + 0.5 + 3 = 4.75
    expect(serviceFigures([], [{ quantity: 0.333 }, { quantity: 0.333 }], 0).unsentKot).toBe(0.67);
    expect(serviceFigures([], [{ quantity: 1.25 }, { quantity: 0.5 }, { quantity: 3 }], 0).unsentKot).toBe(4.75);
  });
  it('reads no summary as no sales', () => {
    expect(serviceFigures([], [], undefined).billsToday).toBe(0);
  });
});

describe('a paid bill on the floor screen', () => {
  it('reads the outcome carried by the navigation, and nothing else', () => {
    expect(readPaidOutcome({ paid: { invoiceNumber: 'INV-0002', outcome: 'Printed on Counter' } })).toEqual({ invoiceNumber: 'INV-0002', outcome: 'Printed on Counter' });
    expect(readPaidOutcome(null)).toBeNull();
    expect(readPaidOutcome({ paid: { invoiceNumber: 'INV-0002' } })).toBeNull();
    expect(readPaidOutcome({ from: 'reports' })).toBeNull();
  });
  it.each([
    ['Printed on Counter', false, { notice: 'Paid · INV-0002 · Printed on Counter', error: '' }],
    ['PDF save cancelled', false, { notice: 'Paid · INV-0002 · PDF save cancelled', error: '' }],
    ['Print failed: io error: chromium is missing', true, { notice: 'Paid · INV-0002', error: 'Print failed: io error: chromium is missing' }],
  ])('shows "%s" (failed: %s) as %o', (outcome, failed, shown) => {
    expect(paidNotice({ invoiceNumber: 'INV-0002', outcome }, failed)).toEqual(shown);
  });
});
