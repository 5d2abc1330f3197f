// Rules of the settings screen that need no page: its tabs, the logo crop,
// the bill look, picking a printer, users, coupons, sync and backup texts.
import type { InstallRole, InvoiceTemplate, PcBehind, PrinterProfile, SystemPrinter } from '../../api/types';
import type { PosCoupon } from '../../state/coupons';
import { formatRupees } from '../../format/format';

// ---- tabs ----

export type SettingsTab = 'business' | 'invoice' | 'printers' | 'users' | 'payments' | 'coupons' | 'sync' | 'backup' | 'data';

const ALL_TABS: ReadonlyArray<{ key: SettingsTab; label: string }> = [
  { key: 'business', label: 'Business' },
  { key: 'invoice', label: 'Bill look' },
  { key: 'printers', label: 'Printers' },
  { key: 'users', label: 'Users' },
  { key: 'payments', label: 'Payment Modes' },
  { key: 'coupons', label: 'POS Coupons' },
  { key: 'sync', label: 'Sync' },
  { key: 'backup', label: 'Backup' },
  { key: 'data', label: 'Clear data' },
];

/** A client PC keeps only its printers; a restaurant has no point-of-sale coupons. */
export function settingsTabs(role: InstallRole | null, businessType: string | null | undefined) {
  if (role === 'client') return ALL_TABS.filter((t) => t.key === 'printers');
  const restaurant = (businessType ?? '').trim().toLowerCase() === 'restaurant';
  return ALL_TABS.filter((t) => !(restaurant && t.key === 'coupons'));
}

/** The wanted tab when it is offered, else the first one. */
export function shownTab(tabs: ReadonlyArray<{ key: SettingsTab }>, wanted: SettingsTab): SettingsTab {
  return tabs.some((t) => t.key === wanted) ? wanted : tabs[0].key;
}

// ---- business profile ----

export const gstinTyped = (text: string) => text.toUpperCase().slice(0, 15);

/** Optional text as stored: empty becomes null. */
export const emptyToNull = (text: string | null | undefined) => (text == null || text === '' ? null : text);

export const EXAMPLE_EMAIL = 'accounts@yourshop.in';

// ---- logo crop ----

export const CROP_STAGE_WIDTH = 340;
export const LOGO_WIDTH = 512;
export const MIN_ZOOM = 1;
export const MAX_ZOOM = 5;
export const PNG_TEXT_LIMIT = 900_000;

export const CROP_ASPECTS: ReadonlyArray<{ key: string; label: string; ratio: number }> = [
  { key: '1:1', label: 'Square', ratio: 1 },
  { key: '4:3', label: '4 : 3', ratio: 4 / 3 },
  { key: '16:9', label: 'Wide', ratio: 16 / 9 },
  { key: '3:1', label: 'Banner', ratio: 3 },
];

export interface Size {
  width: number;
  height: number;
}

export const stageSize = (ratio: number): Size => ({ width: CROP_STAGE_WIDTH, height: Math.round(CROP_STAGE_WIDTH / ratio) });

export const logoSize = (ratio: number): Size => ({ width: LOGO_WIDTH, height: Math.round(LOGO_WIDTH / ratio) });

export const clampZoom = (z: number) => (Number.isFinite(z) ? Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z)) : MIN_ZOOM);

/** The image's scale on the stage: it always covers the stage. */
export function cropScale(image: Size, stage: Size, zoom: number): number {
  return Math.max(stage.width / image.width, stage.height / image.height) * clampZoom(zoom);
}

/** The offset held so that the image never leaves a gap on the stage. */
export function clampOffset(offset: { x: number; y: number }, image: Size, stage: Size, zoom: number) {
  const s = cropScale(image, stage, zoom);
  const maxX = Math.max(0, (image.width * s - stage.width) / 2);
  const maxY = Math.max(0, (image.height * s - stage.height) / 2);
  const hold = (v: number, m: number) => Math.min(m, Math.max(-m, v)) || 0;
  return { x: hold(offset.x, maxX), y: hold(offset.y, maxY) };
}

/** The part of the image the stage shows, in the image's own pixels. */
export function cropSource(image: Size, stage: Size, zoom: number, offset: { x: number; y: number }) {
  const s = cropScale(image, stage, zoom);
  const o = clampOffset(offset, image, stage, zoom);
  return {
    x: ((image.width * s - stage.width) / 2 - o.x) / s,
    y: ((image.height * s - stage.height) / 2 - o.y) / s,
    width: stage.width / s,
    height: stage.height / s,
  };
}

// ---- bill look ----

export const BILL_FLAGS = [
  { key: 'show_logo', label: 'Shop logo' },
  { key: 'show_contact', label: 'Shop phone and email' },
  { key: 'show_party_gstin', label: 'Party GSTIN' },
  { key: 'show_hsn', label: 'HSN / SAC column' },
  { key: 'show_salesman', label: 'Salesperson' },
  { key: 'show_notes_terms', label: 'Notes and terms' },
  { key: 'show_paid_balance', label: 'Paid and balance' },
] as const;

export type BillFlag = (typeof BILL_FLAGS)[number]['key'];

export type BillLook = Record<BillFlag, unknown> & { footer_text: unknown; [key: string]: unknown };

export function defaultBillLook(): BillLook {
  return {
    show_logo: true, show_contact: true, show_party_gstin: true, show_hsn: true, show_salesman: true,
    show_notes_terms: true, show_paid_balance: true, footer_text: 'Thank you for your business.',
  };
}

/** The stored text laid over the defaults; text that is not a JSON object gives the defaults. */
export function readBillLook(configJson: string | null | undefined): BillLook {
  const look = defaultBillLook();
  if (!configJson || configJson.trim() === '') return look;
  try {
    const parsed: unknown = JSON.parse(configJson);
    if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)) return { ...look, ...(parsed as object) };
  } catch {
    // not JSON: the defaults
  }
  return look;
}

/** A box is ticked only when its flag is exactly true. */
export const flagOn = (look: BillLook, key: BillFlag) => look[key] === true;

export const footerText = (look: BillLook) => (typeof look.footer_text === 'string' ? look.footer_text : '');

export const newInvoiceTemplate = (): InvoiceTemplate => ({
  id: '', name: 'Full page bill', format: 'a4', config_json: JSON.stringify(defaultBillLook()), is_default: true,
});

export const paperLabel = (format: string) => (format === 'thermal' ? 'Roll printer' : 'Full page (A4)');

// ---- printers ----

export const PAPER_SIZES = ['A4', 'A5', '58mm', '80mm'] as const;

export const newPrinterProfile = (existing: number): PrinterProfile => ({
  id: '', name: '', printer_name: null, paper_size: 'A4', copies: 1, is_thermal: false, is_default: existing === 0, is_kot: false,
});

const ROLL_MARKS = ['tm-', 'rp-', 'pos', 'thermal', 'receipt', '58mm', '80mm', 'epson tm'];

export function isRollPrinterName(name: string): boolean {
  const lower = name.toLowerCase();
  return ROLL_MARKS.some((m) => lower.includes(m));
}

/** The profile after picking a printer of this PC: roll, paper and name follow the printer's name. */
export function pickPrinter(profile: PrinterProfile, printer: SystemPrinter): PrinterProfile {
  const lower = printer.name.toLowerCase();
  const roll = isRollPrinterName(printer.name);
  const paper = lower.includes('58') ? '58mm' : lower.includes('80') || roll ? '80mm' : 'A4';
  let name: string;
  if (profile.id !== '' && profile.name.trim() !== '') name = profile.name;
  else if (profile.name.trim() !== '') name = profile.name.trim();
  else name = printer.name.replace(/\s+/g, ' ').trim();
  return { ...profile, printer_name: printer.name, is_thermal: roll, paper_size: paper, name };
}

export function systemPrinterLabel(p: SystemPrinter): string {
  return p.name + (p.is_default ? ' · Windows default' : '') + (p.is_offline ? ' · Offline' : '') + (p.is_virtual ? ' · PDF / virtual' : '');
}

/** The refusal of a printer profile before saving, or null. */
export function printerRefusal(p: PrinterProfile): string | null {
  if (p.name.trim() === '') return 'Give this printer a name you will recognise';
  if (!p.printer_name) return 'Pick the Windows printer from the list';
  return null;
}

/** Copies typed: a whole number from 1, anything else 1. */
export function copiesTyped(text: string): number {
  const n = Math.floor(Number(text));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

// ---- users ----

export function roleChoices(restaurant: boolean) {
  const head = [
    { value: 'owner', label: 'Owner' },
    { value: 'admin', label: 'Admin' },
    { value: 'waiter', label: 'Waiter' },
  ];
  return restaurant ? head : [...head, { value: 'accountant', label: 'Accountant' }, { value: 'cashier', label: 'Cashier' }];
}

/** The role the choice shows: a restaurant shows a stored captain as a waiter. */
export const shownRole = (role: string, restaurant: boolean) => (restaurant && role === 'captain' ? 'waiter' : role);

// ---- coupons ----

export type CouponKind = PosCoupon['kind'];

export interface CouponDraft {
  label: string;
  kind: CouponKind;
  value: number;
  buyText: string;
  getText: string;
}

export const COUPON_DRAFT_START: CouponDraft = { label: '', kind: 'pct', value: 5, buyText: '1', getText: '1' };

/** The text of a quantity box on leaving it: its whole number, or 1 when that is not at least 1. */
export function wholeQtyText(text: string): string {
  const n = Math.floor(Number(text.trim() === '' ? Number.NaN : text));
  return String(Number.isFinite(n) && n >= 1 ? n : 1);
}

/** A percent or amount typed: a number from 0, not a number counts as 0. */
export function couponValueTyped(text: string): number {
  const n = Number(text);
  return text.trim() !== '' && Number.isFinite(n) ? Math.max(0, n) : 0;
}

/** The coupon a draft saves as, or null when it saves nothing. */
export function couponFromDraft(d: CouponDraft, id: string): PosCoupon | null {
  if (d.kind === 'bxgy') {
    const x = Number(wholeQtyText(d.buyText));
    const y = Number(wholeQtyText(d.getText));
    return { id, label: d.label.trim() || `B${x}G${y}`, kind: 'bxgy', value: 0, buy_qty: x, get_qty: y };
  }
  const label = d.label.trim();
  if (label === '' || !(d.value > 0)) return null;
  return { id, label, kind: d.kind, value: d.value };
}

export const couponTypeLabel = (kind: CouponKind) => (kind === 'pct' ? 'Percent' : kind === 'amount' ? 'Amount ₹' : 'Buy X get Y');

export function couponValueLabel(c: PosCoupon): string {
  if (c.kind === 'pct') return `${c.value}%`;
  if (c.kind === 'amount') return formatRupees(c.value);
  return `Buy ${c.buy_qty ?? 1} get ${c.get_qty ?? 1}`;
}

// ---- sync ----

export function syncStateText(s: { liveSyncEnabled: boolean; syncLive: boolean; running: boolean }): string {
  const base = !s.liveSyncEnabled ? 'Paused' : s.syncLive || s.running ? 'Live' : 'Waiting / offline';
  return s.running ? `${base} (syncing…)` : base;
}

/** One line per PC of the shop that runs a release too old to sync with the others. */
export function pcsBehindLines(pcs: ReadonlyArray<PcBehind>, when: (iso: string) => string): string[] {
  return pcs.map((p) => {
    const name = p.pc === '' ? 'A PC that did not name itself' : `PC ${p.pc}`;
    const release = p.release ? `Ledgora ${p.release}` : 'an older Ledgora';
    const where = p.address ? ` at ${p.address}` : '';
    return `${name}${where} runs ${release} — last tried to sync ${when(p.seen_at)}`;
  });
}

/** Whether a typed confirmation lets its danger button act. */
export const confirmationTyped = (text: string) => text.trim() !== '';

// ---- backup ----

export const SCHEDULES: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'off', label: 'Off' },
  { value: '1m', label: 'Every minute' },
  { value: '1h', label: 'Every hour' },
  { value: '12h', label: 'Every 12 hours' },
  { value: '1d', label: 'Daily' },
  { value: '7d', label: 'Weekly' },
];

export const scheduleSavedText = (schedule: string) => (schedule === 'off' ? 'Auto backup turned off' : 'Auto backup turned on');

/** Retention typed: a number from 1; not a number counts as 30. */
export function retentionTyped(text: string): number {
  const n = Math.floor(Number(text));
  if (text.trim() === '' || !Number.isFinite(n)) return 30;
  return Math.max(1, n);
}

export const driveConnected = (s: { gdrive_enabled: boolean; gdrive_email: string | null }) =>
  Boolean(s.gdrive_enabled) && (s.gdrive_email ?? '').trim() !== '';

export const DRIVE_PASSWORD_REFUSAL = 'Set a recovery password (at least 8 characters) before connecting Google Drive';

/** What follows the connect answer: advice on the automatic schedule. */
export function driveConnectedText(message: string, schedule: string): string {
  return message + (schedule === 'off' ? ' Turn on Auto backup so Drive is included automatically.' : ' Auto backup will include Drive.');
}

/** The name a cloud backup is listed under. */
export const cloudBackupName = (b: { id: string; company_id: string | null; filename: string | null }) =>
  b.filename || b.company_id || b.id;
