import { describe, expect, it } from 'vitest';
import type { SystemPrinter } from '../../api/types';
import {
  CROP_ASPECTS, clampOffset, cloudBackupName, copiesTyped, couponFromDraft, couponValueLabel, COUPON_DRAFT_START, cropScale, cropSource,
  driveConnectedText, flagOn, footerText, gstinTyped, logoSize, newPrinterProfile, pickPrinter, printerRefusal, readBillLook,
  retentionTyped, roleChoices, scheduleSavedText, settingsTabs, shownRole, shownTab, stageSize, syncStateText, wholeQtyText, pcsBehindLines,
} from './settingsRules';

const printer = (name: string, over: Partial<SystemPrinter> = {}): SystemPrinter => ({
  name, driver_name: null, port_name: null, status: 'Idle', is_default: false, is_offline: false, is_virtual: false, ...over,
});

describe('settings tabs', () => {
  it('follow the PC and the business type', () => {
    expect(settingsTabs('client', 'retail').map((t) => t.label)).toEqual(['Printers']);
    expect(settingsTabs('server', 'restaurant').map((t) => t.key)).toEqual(
      ['business', 'invoice', 'printers', 'users', 'payments', 'sync', 'backup', 'data']);
    expect(settingsTabs(null, 'retail').map((t) => t.label)).toEqual(
      ['Business', 'Bill look', 'Printers', 'Users', 'Payment Modes', 'POS Coupons', 'Sync', 'Backup', 'Clear data']);
  });

  it('fall back to the first tab when the chosen one is gone', () => {
    expect(shownTab(settingsTabs('client', 'retail'), 'business')).toBe('printers');
    expect(shownTab(settingsTabs('server', 'restaurant'), 'coupons')).toBe('business');
    expect(shownTab(settingsTabs('server', 'retail'), 'coupons')).toBe('coupons');
  });
});

describe('business profile', () => {
  it('upper-cases a GSTIN and keeps fifteen characters', () => {
    expect(gstinTyped('29abcde1234f1z5')).toBe('29ABCDE1234F1Z5');
    expect(gstinTyped('29abcde1234f1z5x')).toBe('29ABCDE1234F1Z5');
  });
});

describe('logo crop', () => {
  it('sizes the stage and the logo by the aspect', () => {
    const banner = CROP_ASPECTS.find((a) => a.label === 'Banner')!;
    expect(logoSize(banner.ratio)).toEqual({ width: 512, height: 171 });
    expect(stageSize(banner.ratio)).toEqual({ width: 340, height: 113 });
    expect(logoSize(16 / 9)).toEqual({ width: 512, height: 288 });
    expect(CROP_ASPECTS.map((a) => a.key)).toEqual(['1:1', '4:3', '16:9', '3:1']);
  });

  it('covers the stage at every zoom and holds the offset inside the image', () => {
    const image = { width: 4000, height: 1000 };
    const stage = stageSize(3);
    // the height binds: 113 / 1000
    expect(cropScale(image, stage, 1)).toBeCloseTo(0.113);
    expect(cropScale(image, stage, 9)).toBeCloseTo(0.113 * 5);
    expect(cropScale(image, stage, 0.2)).toBeCloseTo(0.113);
    // 452 wide on a 340 stage: 56 either way; no room up or down
    expect(clampOffset({ x: 500, y: -40 }, image, stage, 1)).toEqual({ x: 56, y: 0 });
    expect(clampOffset({ x: -500, y: 40 }, image, stage, 1)).toEqual({ x: -56, y: 0 });
  });

  it('takes the visible part of the image', () => {
    const image = { width: 4000, height: 1000 };
    const stage = stageSize(3);
    const centre = cropSource(image, stage, 1, { x: 0, y: 0 });
    expect(centre.width).toBeCloseTo(3008.85, 1);
    expect(centre.height).toBeCloseTo(1000);
    expect(centre.x).toBeCloseTo((4000 - 3008.85) / 2, 1);
    expect(centre.y).toBeCloseTo(0);
    // dragged fully right shows the left edge of the image
    expect(cropSource(image, stage, 1, { x: 1000, y: 0 }).x).toBeCloseTo(0);
    // a square photo at zoom 2 shows its middle half
    const sq = cropSource({ width: 800, height: 800 }, stageSize(1), 2, { x: 0, y: 0 });
    expect([sq.x, sq.y, sq.width, sq.height].map((v) => Math.round(v))).toEqual([200, 200, 400, 400]);
  });
});

describe('bill look', () => {
  it.each([
    ['', {}],
    ['not json', {}],
    ['[1,2]', {}],
    ['{"show_hsn":false}', { show_hsn: false }],
    ['{"show_logo":"yes","footer_text":"Visit again"}', { show_logo: 'yes', footer_text: 'Visit again' }],
  ])('reads %j over the defaults', (text, over) => {
    const look = readBillLook(text);
    const expected = {
      show_logo: true, show_contact: true, show_party_gstin: true, show_hsn: true, show_salesman: true,
      show_notes_terms: true, show_paid_balance: true, footer_text: 'Thank you for your business.', ...over,
    };
    expect(look).toEqual(expected);
  });

  it('ticks a box only for an exact true', () => {
    const look = readBillLook('{"show_logo":"yes","show_hsn":false,"footer_text":7}');
    expect(flagOn(look, 'show_logo')).toBe(false);
    expect(flagOn(look, 'show_hsn')).toBe(false);
    expect(flagOn(look, 'show_contact')).toBe(true);
    expect(footerText(look)).toBe('');
  });
});

describe('picking a printer', () => {
  it('names a new profile after a roll printer and sets 80mm', () => {
    const p = pickPrinter(newPrinterProfile(0), printer('EPSON  TM-T82   Receipt'));
    expect(p).toMatchObject({ printer_name: 'EPSON  TM-T82   Receipt', is_thermal: true, paper_size: '80mm', name: 'EPSON TM-T82 Receipt', is_default: true });
  });

  it('keeps the name of a stored profile and reads 58 from the name', () => {
    const stored = { ...newPrinterProfile(1), id: 'p1', name: 'Counter' };
    expect(pickPrinter(stored, printer('Star 58 Roll'))).toMatchObject({ name: 'Counter', paper_size: '58mm', is_default: false });
  });

  it.each([
    ['HP LaserJet', false, 'A4'],
    ['Office 80 Laser', false, '80mm'],
    ['POS-Printer', true, '80mm'],
    ['Kitchen Thermal', true, '80mm'],
  ])('%s: roll %s, paper %s', (name, roll, paper) => {
    expect(pickPrinter({ ...newPrinterProfile(1), name: '  Typed  ' }, printer(name))).toMatchObject({ is_thermal: roll, paper_size: paper, name: 'Typed' });
  });

  it('refuses a profile without a name or a printer', () => {
    expect(printerRefusal({ ...newPrinterProfile(0), printer_name: 'X' })).toBe('Give this printer a name you will recognise');
    expect(printerRefusal({ ...newPrinterProfile(0), name: 'Counter' })).toBe('Pick the Windows printer from the list');
    expect(printerRefusal({ ...newPrinterProfile(0), name: 'Counter', printer_name: 'X' })).toBeNull();
    expect([copiesTyped('3'), copiesTyped('0'), copiesTyped('x'), copiesTyped('2.9')]).toEqual([3, 1, 1, 2]);
  });
});

describe('users', () => {
  it('offers a restaurant only owner, admin and waiter', () => {
    expect(roleChoices(true).map((r) => r.label)).toEqual(['Owner', 'Admin', 'Waiter']);
    expect(roleChoices(false).map((r) => r.value)).toEqual(['owner', 'admin', 'waiter', 'accountant', 'cashier']);
    expect(shownRole('captain', true)).toBe('waiter');
    expect(shownRole('captain', false)).toBe('captain');
  });
});

describe('coupons', () => {
  it('labels a buy-x-get-y coupon from its quantities', () => {
    expect(couponFromDraft({ ...COUPON_DRAFT_START, kind: 'bxgy', label: ' ', buyText: '3', getText: '1' }, 'c-1')).toEqual(
      { id: 'c-1', label: 'B3G1', kind: 'bxgy', value: 0, buy_qty: 3, get_qty: 1 });
  });

  it.each([['2.7', '2'], ['0', '1'], ['abc', '1'], ['', '1'], ['12', '12']])('quantity %j reads %j', (typed, shown) => {
    expect(wholeQtyText(typed)).toBe(shown);
  });

  it('keeps a percent as typed and refuses a blank label or no value', () => {
    expect(couponFromDraft({ ...COUPON_DRAFT_START, label: ' BIG ', value: 150 }, 'c-2')).toEqual({ id: 'c-2', label: 'BIG', kind: 'pct', value: 150 });
    expect(couponFromDraft({ ...COUPON_DRAFT_START, label: '' }, 'c-3')).toBeNull();
    expect(couponFromDraft({ ...COUPON_DRAFT_START, kind: 'amount', label: 'Flat', value: 0 }, 'c-4')).toBeNull();
    expect(couponValueLabel({ id: 'a', label: 'A', kind: 'amount', value: 50 })).toBe('₹50.00');
    expect(couponValueLabel({ id: 'b', label: 'B', kind: 'bxgy', value: 0, buy_qty: 2, get_qty: 1 })).toBe('Buy 2 get 1');
  });
});

describe('sync and backup texts', () => {
  it.each([
    [{ liveSyncEnabled: true, syncLive: false, running: false }, 'Waiting / offline'],
    [{ liveSyncEnabled: true, syncLive: false, running: true }, 'Live (syncing…)'],
    [{ liveSyncEnabled: true, syncLive: true, running: false }, 'Live'],
    [{ liveSyncEnabled: false, syncLive: true, running: false }, 'Paused'],
  ])('status of %j', (state, text) => {
    expect(syncStateText(state)).toBe(text);
  });

  it('names each PC on an older release, with what it runs and where', () => {
    const when = (iso: string) => `[${iso}]`;
    expect(pcsBehindLines([
      { pc: '1a2b3c4d', release: '', address: '192.168.1.23', seen_at: 't1' },
      { pc: '9f8e7d6c', release: '0.1.12', address: null, seen_at: 't2' },
      { pc: '', release: '', address: null, seen_at: 't3' },
    ], when)).toEqual([
      'PC 1a2b3c4d at 192.168.1.23 runs an older Ledgora — last tried to sync [t1]',
      'PC 9f8e7d6c runs Ledgora 0.1.12 — last tried to sync [t2]',
      'A PC that did not name itself runs an older Ledgora — last tried to sync [t3]',
    ]);
  });

  it('words the schedule, the retention and the Drive advice', () => {
    expect(scheduleSavedText('1d')).toBe('Auto backup turned on');
    expect(scheduleSavedText('off')).toBe('Auto backup turned off');
    expect([retentionTyped(''), retentionTyped('x'), retentionTyped('0'), retentionTyped('14')]).toEqual([30, 30, 1, 14]);
    expect(driveConnectedText('Connected as a@b.in.', 'off')).toBe('Connected as a@b.in. Turn on Auto backup so Drive is included automatically.');
    expect(driveConnectedText('Connected.', '1h')).toBe('Connected. Auto backup will include Drive.');
    expect(cloudBackupName({ id: 'b1', company_id: '', filename: '' })).toBe('b1');
  });
});
