import { describe, expect, it } from 'vitest';
import { costingLines } from './productionRules';

const order = (status: string, materials_issued: boolean, actualMaterial: number) => ({
  status, materials_issued,
  std_material_cost: 1200, std_labour_cost: 150.5, std_overhead_cost: 49.5,
  material_cost: actualMaterial, labour_cost: 150.5, overhead_cost: 49.5,
});

describe('production costing lines', () => {
  it('writes both lines in rupees with paise', () => {
    expect(costingLines(order('draft', false, 0))).toEqual([
      'Standard: material ₹1,200.00 + labour ₹150.50 + overhead ₹49.50 = ₹1,400.00',
      'Actual: material ₹0.00 + labour ₹150.50 + overhead ₹49.50 = ₹200.00 (material actualised on issue)',
    ]);
    expect(costingLines(order('in_progress', true, 1200))[1]).toBe('Actual: material ₹1,200.00 + labour ₹150.50 + overhead ₹49.50 = ₹1,400.00 (FG actualised on receive)');
  });

  it.each([
    ['within half a paisa: no word', 1200.004, ' · variance ₹0.00'],
    ['a paisa over', 1200.01, ' · variance ₹0.01 over'],
    ['under, minus after the rupee sign', 1199.5, ' · variance ₹-0.50 under'],
  ])('a completed order shows its variance %s', (_name, actual, tail) => {
    const [, line] = costingLines(order('completed', true, actual));
    expect(line.endsWith(tail)).toBe(true);
  });
});
