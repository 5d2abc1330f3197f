import { describe, expect, it } from 'vitest';
import { syncProgressText } from './SyncProgress';

describe('syncProgressText', () => {
  it('names the rows so far and, where known, of how many, in Indian grouping', () => {
    expect(syncProgressText({ rows: 125000, of: 293204 })).toBe('Loading the shop: 1,25,000 of 2,93,204 records');
    expect(syncProgressText({ rows: 500, of: null })).toBe('Loading the shop: 500 records so far');
    // A total below the rows taken (rows sent twice by an older portal) is not shown.
    expect(syncProgressText({ rows: 900, of: 800 })).toBe('Loading the shop: 900 records so far');
  });

  it('ignores payloads that are not progress', () => {
    for (const p of [null, 'x', {}, { rows: -1 }, { rows: Number.NaN }]) expect(syncProgressText(p)).toBeNull();
  });
});
