import { describe, expect, it } from 'vitest';
import { gstSplit, roundMoney } from './money';

describe('money rounding', () => {
  it.each([
    [1.005, 1.01],
    [2.675, 2.68],
    [0.125, 0.13],
    [10, 10],
    [-1.5, -1.5],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])('%d rounds to %d', (x, expected) => {
    expect(roundMoney(x)).toBe(expected);
  });
});

describe('GST split', () => {
  it('splits 100 at 5% within the state into 2.5 + 2.5', () => {
    expect(gstSplit(100, 5, false)).toEqual({ taxable: 100, tax: 5, cgst: 2.5, sgst: 2.5, igst: 0, total: 105 });
  });

  it('rounds the tax of 99.99 at 18% to 18 and halves it', () => {
    expect(gstSplit(99.99, 18, false)).toEqual({ taxable: 99.99, tax: 18, cgst: 9, sgst: 9, igst: 0, total: 117.99 });
  });

  it('rounds each half of 1 at 5% on its own: 0.03 + 0.03', () => {
    expect(gstSplit(1, 5, false)).toMatchObject({ tax: 0.06, cgst: 0.03, sgst: 0.03, total: 1.06 });
  });

  it('puts the whole tax in IGST between states', () => {
    expect(gstSplit(1, 5, true)).toEqual({ taxable: 1, tax: 0.05, cgst: 0, sgst: 0, igst: 0.05, total: 1.05 });
  });

  it('takes a negative amount or rate as 0', () => {
    expect(gstSplit(-50, 18, false)).toEqual({ taxable: 0, tax: 0, cgst: 0, sgst: 0, igst: 0, total: 0 });
    expect(gstSplit(200, -5, false)).toEqual({ taxable: 200, tax: 0, cgst: 0, sgst: 0, igst: 0, total: 200 });
  });
});

// A binary double a hair below its half (1.005 is 1.00499999999999989…)
// still rounds up: the rounding reads the decimal the amount is written as.
describe('exact halves', () => {
  it.each([
    [1.005, 1.01],
    [1.015, 1.02],
    [0.285, 0.29],
    [1.255, 1.26],
    [-0.285, -0.29],
    [10.004999, 10],
  ])('%d rounds to %d', (x, expected) => {
    expect(roundMoney(x)).toBe(expected);
  });
});
