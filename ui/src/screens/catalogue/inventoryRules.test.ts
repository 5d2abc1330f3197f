import { describe, expect, it } from 'vitest';
import { newItem } from '../../api/blanks';
import type { ItemUnit } from '../../api/types';
import {
  isPlaceholderCategory, itemForSave, matrixPlan, itemSaveError, lookupMessage, nameFromLookup, parseVariantRows, splitList,
  stockText, unitForHint, wholesaleCell,
} from './inventoryRules';

const units: ItemUnit[] = [
  { id: 'u-kg', name: 'Kilogram', short: 'KG' },
  { id: 'u-pcs', name: 'Pieces', short: 'PCS' },
];
const pen = newItem({ id: 'i1', name: 'Pen', unit_id: 'u-pcs' });
const penKg = newItem({ id: 'i2', name: 'Pen', unit_id: 'u-kg' });

describe('checks before an item is saved', () => {
  it.each([
    ['a blank name', newItem({ name: '  ' }), 'other', 'Item name is required'],
    ['a wholesale price with no minimum', newItem({ name: 'Ink', wholesale_price: 40 }), 'other',
      'Set min qty for wholesale (e.g. 10) — wholesale price alone is not enough'],
    ['a minimum with no wholesale price', newItem({ name: 'Ink', wholesale_min_qty: 10 }), 'other',
      'Set a wholesale price when min qty for wholesale is filled in'],
    ['a third "Pen" in PCS', newItem({ name: ' pen ', unit_id: 'u-pcs' }), 'other',
      'An item named "pen" already exists with unit PCS. Use a different name or unit.'],
    ['a "Pen" in litres next to PCS and KG', newItem({ name: 'Pen', unit_id: 'u-l' }), 'other', null],
    ['a "Pen" with no unit next to units', newItem({ name: 'Pen' }), 'other', null],
    ['a clothing shop refuses the name whatever the unit', newItem({ name: 'PEN', unit_id: 'u-l' }), 'clothing',
      'An item named "PEN" already exists in inventory.'],
    ['a restaurant refuses any dish of that name', newItem({ name: 'Pen' }), 'restaurant', 'A dish named "Pen" already exists.'],
    ['the item itself is no duplicate', { ...pen, sale_price: 12 }, 'other', null],
  ] as const)('%s', (_name, item, kind, expected) => {
    expect(itemSaveError(item, [pen, penKg], kind, units)).toBe(expected);
  });

  it('names the existing item\'s unit, PCS when it has none', () => {
    const bare = newItem({ id: 'i3', name: 'Tape' });
    expect(itemSaveError(newItem({ name: 'Tape' }), [bare], 'other', units))
      .toBe('An item named "Tape" already exists with unit PCS. Use a different name or unit.');
  });

  it('holds a dish while a new category is being typed', () => {
    expect(itemSaveError(newItem({ name: 'Dal' }), [], 'restaurant', units, true))
      .toBe('Create or cancel the new category before saving the dish');
  });
});

describe('the record sent to save_item', () => {
  it.each([
    ['restaurant', newItem({ name: ' Dal ', item_kind: 'raw' }), { name: 'Dal', item_kind: 'dish', unit_id: 'u-pcs', category_id: 'c1' }],
    ['clothing', newItem({ name: 'Kurta' }), { item_kind: 'dish', unit_id: 'u-pcs' }],
    ['manufacturing', newItem({ name: 'Bolt' }), { item_kind: 'fg', unit_id: null }],
    ['manufacturing', newItem({ name: 'Steel', item_kind: 'raw' }), { item_kind: 'raw' }],
    ['other', newItem({ name: 'Ink', item_kind: '' }), { item_kind: 'dish', unit_id: null }],
  ] as const)('%s', (kind, item, expected) => {
    expect(itemForSave(item, kind, units, 'c1')).toMatchObject(expected);
  });
});

describe('barcode look-up', () => {
  it.each([
    ['two brands: only the first goes in front', { name: 'Glucose Biscuits', brand: 'Parle, Parle Products' }, 'Parle Glucose Biscuits'],
    ['a name that has the brand in any case', { name: 'parle-G Gold', brand: 'Parle' }, 'parle-G Gold'],
    ['no brand', { name: '  Salt 1kg ', brand: null }, 'Salt 1kg'],
    ['no name', { name: ' ', brand: 'Tata' }, ''],
  ])('%s', (_n, answer, expected) => {
    expect(nameFromLookup(answer)).toBe(expected);
  });

  it.each([
    [{ source: 'none', lookup_error: 'network error: timed out' }, 'network error: timed out — barcode filled in, add the rest yourself.'],
    [{ source: 'none', lookup_error: null }, 'Barcode filled in, add the rest yourself.'],
    [{ source: 'openfoodfacts', pack_size: '500 g', category: 'Biscuits' }, 'Autofilled from Open Food Facts — 500 g · Biscuits. Set your prices before saving.'],
    [{ source: 'upcitemdb', pack_size: null, category: null }, 'Autofilled from UPCitemdb. Set your prices before saving.'],
    [{ source: 'elsewhere', category: 'Tea' }, 'Autofilled from elsewhere — Tea. Set your prices before saving.'],
  ])('message %#', (answer, expected) => {
    expect(lookupMessage(answer)).toBe(expected);
  });

  it('takes the unit named by the hint in any case', () => {
    expect(unitForHint(units, 'kg')).toBe('u-kg');
    expect(unitForHint(units, 'ML')).toBeNull();
  });

  it('tells a variant\'s stock apart from the item\'s', () => {
    const item = newItem({ name: 'Tee', stock_qty: 9, unit_id: 'u-pcs' });
    expect(stockText({ item, variant: { id: 'v', name: 'M', stock_qty: null } }, 'clothing', units)).toBe('0 in this variant');
    expect(stockText({ item }, 'clothing', units)).toBe('9');
    expect(stockText({ item }, 'other', units)).toBe('9 PCS');
  });
});

describe('list cells and categories', () => {
  it.each([
    [{ wholesale_price: 90, wholesale_min_qty: 10 }, '90.00 ≥10', undefined],
    [{ wholesale_price: 1250, wholesale_min_qty: 0 }, '₹1,250.00 — no min', 'Set min qty for wholesale in Edit'],
    [{ wholesale_price: 0, wholesale_min_qty: 5 }, '—', undefined],
  ])('wholesale %#', (item, text, title) => {
    expect(wholesaleCell(item)).toEqual(title ? { text, title } : { text });
  });

  it.each([
    ['＋ New Category', true], ['+new categories', true], ['  NEW   CATEGORY', true], ['New arrivals', false], ['Starters', false],
  ])('%s is a placeholder: %s', (name, expected) => {
    expect(isPlaceholderCategory(name)).toBe(expected);
  });
});

describe('variant matrix and pasted rows', () => {
  it('splits sizes and colours at commas or semicolons', () => {
    expect(splitList(' S, M;L ,, ')).toEqual(['S', 'M', 'L']);
    expect(splitList(' ; ')).toEqual([]);
  });

  it.each([
    ['S, M', 'Red; Blue, Green', { sizes: ['S', 'M'], colours: ['Red', 'Blue', 'Green'], message: 'Added 6 variants' }],
    ['28;30;32;34', 'Indigo', { sizes: ['28', '30', '32', '34'], colours: ['Indigo'], message: 'Added 4 variants' }],
    ['S, M', ' , ', { error: 'Enter sizes and colours (comma-separated)' }],
    ['', 'Black', { error: 'Enter sizes and colours (comma-separated)' }],
  ])('a matrix of %j × %j', (sizes, colours, expected) => {
    expect(matrixPlan(sizes, colours)).toEqual(expected);
  });

  it('reads size, colour, qty, barcode and price, skipping short lines', () => {
    const { blank, rows } = parseVariantRows('L,Red,3,,649\r\nM,Blue\n\n  ,Navy, x , 890123 \nXL, ,2', 499);
    expect(blank).toBe(false);
    expect(rows).toEqual([
      { size: 'L', colour: 'Red', stock: 3, barcode: null, price: 649 },
      { size: null, colour: 'Navy', stock: 0, barcode: '890123', price: 499 },
      { size: 'XL', colour: null, stock: 2, barcode: null, price: 499 },
    ]);
  });

  it('tells no text apart from no valid row', () => {
    expect(parseVariantRows(' \n \r\n', 10)).toEqual({ blank: true, rows: [] });
    expect(parseVariantRows('S,Red', 10)).toEqual({ blank: false, rows: [] });
  });
});
