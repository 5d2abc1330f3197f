import type { CloudBackup } from '../../api/types';

export const CLOUD_UNLOCK_TEXT =
  'Couldn’t unlock this cloud backup with the keys on this login. You’re already signed in — no extra password is needed. Try Restore from cloud backup again, or pick a local / Drive file.';

/** A cloud restore failure as shown: decrypting failures get the unlock advice. */
export function cloudRestoreErrorText(text: string): string {
  const lower = text.toLowerCase();
  return lower.includes('cannot be opened') || lower.includes('decrypt') ? CLOUD_UNLOCK_TEXT : text;
}

/** Cloud backups of the shop being loaded, and those not tied to any shop. */
export function cloudBackupsFor(list: CloudBackup[], shopId: string | null): CloudBackup[] {
  if (!shopId) return list;
  return list.filter((b) => !b.company_id || b.company_id === shopId);
}

export function recoveryPasswordError(password: string): string | null {
  return password.trim().length < 8 ? 'Recovery password must be at least 8 characters' : null;
}

export const isCancelledText = (text: string) => text.toLowerCase().includes('cancelled');
