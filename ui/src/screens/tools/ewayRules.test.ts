import { describe, expect, it } from 'vitest';
import type { EwayDraft } from '../../api/printing';
import { emptyEwayForm, ewayRequest, ewaySummary, isLowValue } from './ewayRules';

const draft: EwayDraft = {
  invoiceId: 'i1', ewbNo: 'EWB-1', invoiceNumber: 'INV-7', invoiceDate: '2025-01-05', partyName: null, grandTotal: 123456,
  vehicleNo: 'TN09AB1234', transporterName: null, distanceKm: null, fromPlace: null, toPlace: null, belowThreshold: false,
};

describe('e-way drafts', () => {
  it('a bare draft has five lines, the empty line and the closing line', () => {
    expect(ewaySummary(draft).split('\n')).toEqual([
      'E-way draft (local) — EWB-1', 'Invoice: INV-7 · 05 Jan 2025', 'Party: —', 'Amount: ₹1,23,456.00', 'Vehicle: TN09AB1234', '',
      'File this on the NIC e-way portal. Not submitted by Ledgora.',
    ]);
  });

  it('names the optional parts only when present', () => {
    const text = ewaySummary({ ...draft, transporterName: 'Fast Lines', distanceKm: 0, fromPlace: 'Chennai', toPlace: 'Madurai' });
    expect(text).toContain('Transporter: Fast Lines\nDistance: 0 km\nFrom: Chennai\nTo: Madurai\n\n');
  });

  it.each([
    [{}, 'Pick a sale invoice'],
    [{ invoiceId: 'i1', vehicleNo: '  ' }, 'Vehicle number is required'],
    [{ invoiceId: 'i1', vehicleNo: ' TN09 ', distance: '', transporter: ' ' },
      { invoice_id: 'i1', vehicle_no: 'TN09', transporter_name: null, distance_km: null, from_place: null, to_place: null }],
    [{ invoiceId: 'i1', vehicleNo: 'TN09', distance: '120', toPlace: ' Salem ' },
      { invoice_id: 'i1', vehicle_no: 'TN09', transporter_name: null, distance_km: 120, from_place: null, to_place: 'Salem' }],
  ])('request %j', (form, want) => {
    expect(ewayRequest({ ...emptyEwayForm, ...form })).toEqual(want);
  });

  it('an invoice of exactly 50,000 is not low value', () => {
    expect(isLowValue(49_999.99)).toBe(true);
    expect(isLowValue(50_000)).toBe(false);
  });
});
