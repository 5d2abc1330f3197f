// Pieces the distribution and manufacturing screens share.
import { useState, type ReactNode } from 'react';
import { Navigate } from 'react-router';
import type { Item } from '../../api/types';
import { errorText } from '../../bridge/errors';
import type { useToasts } from '../../components/Toasts';
import { useApp } from '../../state/AppProvider';
import { businessTypeOrRetail } from '../../state/businessType';

/** Shows the screen only for the given business types; others go to the dashboard. */
export function ForTypes({ types, children }: { types: string[]; children: ReactNode }) {
  const app = useApp();
  if (!types.includes(businessTypeOrRetail(app.profile?.business_type))) return <Navigate to="/app/dashboard" replace />;
  return <>{children}</>;
}

export const loadFailed = (e: unknown) => `Error: ${errorText(e)}`;

export const itemLabel = (i: Pick<Item, 'name' | 'sku'>) => (i.sku ? `${i.name} (${i.sku})` : i.name);

export const stockItems = (items: Item[]) => items.filter((i) => i.is_active !== false && (i.item_type ?? 'product') === 'product');

export const itemNameOf = (items: Item[], id: string) => {
  const i = items.find((x) => x.id === id);
  return i ? itemLabel(i) : id;
};

export interface QtyLine {
  key: string;
  item_id: string;
  qty: number;
}

export const qtyLineKey = () => `l-${Math.random().toString(36).slice(2, 10)}`;
export const emptyQtyLine = (qty = 1): QtyLine => ({ key: qtyLineKey(), item_id: '', qty });

/** The lines that have an item and a quantity above zero. */
export const filledLines = (lines: QtyLine[]) => lines.filter((l) => l.item_id !== '' && l.qty > 0);

/**
 * The edit dialog of a list screen: the record being edited, its patch,
 * and save and delete that reload the list. A failed save or delete shows
 * its error, so nobody believes it worked.
 */
export function useRecordEditor<T extends { id: string }>(opts: {
  save: (record: T) => Promise<unknown>;
  remove: (id: string) => Promise<unknown>;
  savedText: string;
  reload: () => void;
  toasts: ReturnType<typeof useToasts>;
}) {
  const [edit, setEdit] = useState<T | null>(null);
  const [saving, setSaving] = useState(false);
  const patch = (p: Partial<T>) => setEdit((r) => (r ? { ...r, ...p } : r));
  const save = async () => {
    if (!edit) return;
    setSaving(true);
    try {
      await opts.save(edit);
      opts.toasts.showSuccess(opts.savedText);
      setEdit(null);
      opts.reload();
    } catch (e) {
      opts.toasts.showError(e);
    } finally {
      setSaving(false);
    }
  };
  const remove = async () => {
    if (!edit) return;
    try {
      await opts.remove(edit.id);
      opts.reload();
    } catch (e) {
      opts.toasts.showError(e);
    }
  };
  return { edit, setEdit, patch, saving, save, remove };
}
