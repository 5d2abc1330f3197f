// Pure rules of the e-way drafts tab.
import type { EwayDraft, EWayBillInput } from '../../api/printing';
import { formatDate, formatRupees } from '../../format/format';

export const LOW_VALUE_LIMIT = 50_000;

export const isLowValue = (grandTotal: number) => grandTotal < LOW_VALUE_LIMIT;

export interface EwayForm {
  invoiceId: string;
  vehicleNo: string;
  transporter: string;
  distance: string;
  fromPlace: string;
  toPlace: string;
}

export const emptyEwayForm: EwayForm = { invoiceId: '', vehicleNo: '', transporter: '', distance: '', fromPlace: '', toPlace: '' };

export const formHasWork = (f: EwayForm) => Object.values(f).some((v) => v.trim() !== '');

export function formFromDraft(d: EwayDraft): EwayForm {
  return {
    invoiceId: d.invoiceId, vehicleNo: d.vehicleNo ?? '', transporter: d.transporterName ?? '',
    distance: d.distanceKm === null || d.distanceKm === undefined ? '' : String(d.distanceKm),
    fromPlace: d.fromPlace ?? '', toPlace: d.toPlace ?? '',
  };
}

/** The request of a form, or the message that stops it. */
export function ewayRequest(f: EwayForm): EWayBillInput | string {
  if (!f.invoiceId) return 'Pick a sale invoice';
  if (f.vehicleNo.trim() === '') return 'Vehicle number is required';
  const opt = (s: string) => (s.trim() === '' ? null : s.trim());
  const km = f.distance.trim() === '' ? null : Number(f.distance);
  return {
    invoice_id: f.invoiceId, vehicle_no: f.vehicleNo.trim(), transporter_name: opt(f.transporter),
    distance_km: km !== null && Number.isFinite(km) ? km : null, from_place: opt(f.fromPlace), to_place: opt(f.toPlace),
  };
}

const present = (v: string | number | null | undefined) => v !== null && v !== undefined && String(v).trim() !== '';

export function ewaySummary(d: EwayDraft): string {
  const lines = [
    `E-way draft (local) — ${d.ewbNo}`,
    `Invoice: ${d.invoiceNumber}${present(d.invoiceDate) ? ` · ${formatDate(d.invoiceDate)}` : ''}`,
    `Party: ${present(d.partyName) ? d.partyName : '—'}`,
    `Amount: ${formatRupees(Number.isFinite(d.grandTotal) ? d.grandTotal : 0)}`,
    `Vehicle: ${d.vehicleNo}`,
  ];
  if (present(d.transporterName)) lines.push(`Transporter: ${d.transporterName}`);
  if (present(d.distanceKm)) lines.push(`Distance: ${d.distanceKm} km`);
  if (present(d.fromPlace)) lines.push(`From: ${d.fromPlace}`);
  if (present(d.toPlace)) lines.push(`To: ${d.toPlace}`);
  lines.push('', 'File this on the NIC e-way portal. Not submitted by Ledgora.');
  return lines.join('\n');
}
