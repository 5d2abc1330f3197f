import { describe, expect, it } from 'vitest';
import type { CloudBackup } from '../../api/types';
import { CLOUD_UNLOCK_TEXT, cloudBackupsFor, cloudRestoreErrorText, isCancelledText, recoveryPasswordError } from './restoreRules';

const backup = (id: string, company_id: string): CloudBackup => ({ id, company_id, filename: `${id}.ledgorabak`, size_bytes: 10, created_at: '', key_id: null });

describe('restore rules', () => {
  it('shows the unlock advice for a backup that fails to decrypt, any case', () => {
    expect(cloudRestoreErrorText('crypto error: could not DECRYPT backup')).toBe(CLOUD_UNLOCK_TEXT);
    expect(cloudRestoreErrorText('backup error: file Cannot Be Opened')).toBe(CLOUD_UNLOCK_TEXT);
    expect(cloudRestoreErrorText('network error: timeout')).toBe('network error: timeout');
  });

  it("keeps the shop's own cloud backups and those of no shop", () => {
    const list = [backup('a', 's1'), backup('b', ''), backup('c', 's2')];
    expect(cloudBackupsFor(list, 's1').map((b) => b.id)).toEqual(['a', 'b']);
    expect(cloudBackupsFor(list, null).map((b) => b.id)).toEqual(['a', 'b', 'c']);
  });

  it('refuses a seven-character recovery password and hides a cancelled Drive sign-in', () => {
    expect(recoveryPasswordError(' 1234567 ')).toBe('Recovery password must be at least 8 characters');
    expect(recoveryPasswordError('12345678')).toBeNull();
    expect(isCancelledText('network error: Google sign-in Cancelled')).toBe(true);
  });
});
