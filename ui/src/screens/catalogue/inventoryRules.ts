// The inventory and menu screens' own rules: the checks before an item is
// saved, the record that is sent, the barcode look-up's name and message,
// category placeholders, and the variant matrix and pasted rows.
import type { BarcodeLookup, Item, ItemUnit } from '../../api/types';
import { formatAmount, formatRupees, unitShort } from '../../format/format';

export type ShopKind = 'restaurant' | 'clothing' | 'manufacturing' | 'other';

export function shopKindOf(businessType: string): ShopKind {
  return businessType === 'restaurant' || businessType === 'clothing' || businessType === 'manufacturing' ? businessType : 'other';
}

/** The "Wholesale" cell: the price with its minimum, a price alone, or "—". */
export function wholesaleCell(item: Pick<Item, 'wholesale_price' | 'wholesale_min_qty'>): { text: string; title?: string } {
  const price = item.wholesale_price ?? 0;
  const min = item.wholesale_min_qty ?? 0;
  if (price > 0 && min > 0) return { text: `${formatAmount(price)} ≥${min}` };
  if (price > 0) return { text: `${formatRupees(price)} — no min`, title: 'Set min qty for wholesale in Edit' };
  return { text: '—' };
}

const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/**
 * The checks before save_item, in order; the first failing one's text, or
 * null. `listed` is the list as the page shows it (a search may hide a
 * duplicate; the back end's own rules apply then).
 */
export function itemSaveError(
  item: Item,
  listed: readonly Item[],
  kind: ShopKind,
  units: readonly ItemUnit[],
  newCategoryOpen = false,
): string | null {
  const name = item.name.trim();
  if (name === '') return 'Item name is required';
  const price = item.wholesale_price ?? 0;
  const min = item.wholesale_min_qty ?? 0;
  if (price > 0 && min <= 0) return 'Set min qty for wholesale (e.g. 10) — wholesale price alone is not enough';
  if (min > 0 && price <= 0) return 'Set a wholesale price when min qty for wholesale is filled in';
  if (kind === 'restaurant' && newCategoryOpen) return 'Create or cancel the new category before saving the dish';
  const clash = listed.find((other) => {
    if (other.id === item.id || !sameName(other.name, name)) return false;
    if (kind === 'restaurant' || kind === 'clothing') return true;
    return (other.unit_id || null) === (item.unit_id || null);
  });
  if (!clash) return null;
  if (kind === 'restaurant') return `A dish named "${name}" already exists.`;
  if (kind === 'clothing') return `An item named "${name}" already exists in inventory.`;
  return `An item named "${name}" already exists with unit ${unitShort(clash, units)}. Use a different name or unit.`;
}

/** The unit a restaurant's or clothing shop's item takes when it has none. */
export function defaultUnitId(units: readonly ItemUnit[]): string | null {
  return (units.find((u) => u.short.toLowerCase() === 'pcs') ?? units[0])?.id ?? null;
}

/** The record save_item receives. */
export function itemForSave(item: Item, kind: ShopKind, units: readonly ItemUnit[], categoryId: string | null = null): Item {
  const out: Item = { ...item, name: item.name.trim() };
  if (kind === 'restaurant') out.item_kind = 'dish';
  else if (kind === 'manufacturing') out.item_kind = item.item_kind && item.item_kind !== 'dish' ? item.item_kind : 'fg';
  else out.item_kind = item.item_kind || 'dish';
  if ((kind === 'restaurant' || kind === 'clothing') && !out.unit_id) out.unit_id = defaultUnitId(units);
  if (kind === 'restaurant') {
    out.category_id = categoryId;
    out.is_veg = item.is_veg ?? 1;
  }
  return out;
}

/** An emptied text box stores null. */
export const textOrNull = (text: string): string | null => (text === '' ? null : text);

export function lookupSourceName(source: string | null | undefined): string {
  if (source === 'openfoodfacts') return 'Open Food Facts';
  if (source === 'upcitemdb') return 'UPCitemdb';
  if (source === 'catalogue') return 'your inventory';
  return source ?? '';
}

/** The new item's name: the first brand in front of the name, unless the name already has it. */
export function nameFromLookup(answer: Pick<BarcodeLookup, 'name' | 'brand'>): string {
  const name = (answer.name ?? '').trim();
  if (name === '') return '';
  const brand = (answer.brand ?? '').split(',')[0].trim();
  if (brand !== '' && !name.toLowerCase().includes(brand.toLowerCase())) return `${brand} ${name}`;
  return name;
}

export function lookupMessage(answer: Pick<BarcodeLookup, 'source' | 'lookup_error' | 'pack_size' | 'category'>): string {
  if ((answer.source ?? 'none') === 'none') {
    return answer.lookup_error
      ? `${answer.lookup_error} — barcode filled in, add the rest yourself.`
      : 'Barcode filled in, add the rest yourself.';
  }
  const extra = [answer.pack_size, answer.category].filter((x): x is string => Boolean(x)).join(' · ');
  return `Autofilled from ${lookupSourceName(answer.source)}${extra ? ` — ${extra}` : ''}. Set your prices before saving.`;
}

/** The unit whose short name is the look-up's hint, in any letter case. */
export function unitForHint(units: readonly ItemUnit[], hint: string | null | undefined): string | null {
  if (!hint) return null;
  return units.find((u) => u.short.toLowerCase() === hint.toLowerCase())?.id ?? null;
}

/** "+ New category" and the like: never listed, never accepted as a name. */
export function isPlaceholderCategory(name: string): boolean {
  return /^[\s+＋]*new\s*categor/i.test(name);
}

/** Sizes or colours typed as a list: split at commas or semicolons, trimmed, blanks dropped. */
export function splitList(text: string): string[] {
  return text.split(/[,;]/).map((s) => s.trim()).filter((s) => s !== '');
}

/** The quick matrix: both lists, or the text that asks for them; its message counts every pair. */
export function matrixPlan(sizesText: string, coloursText: string):
  { sizes: string[]; colours: string[]; message: string } | { error: string } {
  const sizes = splitList(sizesText);
  const colours = splitList(coloursText);
  if (sizes.length === 0 || colours.length === 0) return { error: 'Enter sizes and colours (comma-separated)' };
  return { sizes, colours, message: `Added ${sizes.length * colours.length} variants` };
}

export interface PastedVariant {
  size: string | null;
  colour: string | null;
  stock: number;
  barcode: string | null;
  price: number;
}

/**
 * Pasted rows "size, colour, qty, barcode, price". Lines with fewer than
 * three fields are skipped; `blank` is true when no line was given at all.
 */
export function parseVariantRows(text: string, salePrice: number): { blank: boolean; rows: PastedVariant[] } {
  const lines = text.split(/\r?\n/).map((l) => l.trim()).filter((l) => l !== '');
  const rows: PastedVariant[] = [];
  for (const line of lines) {
    const f = line.split(',').map((x) => x.trim());
    if (f.length < 3) continue;
    const qty = Number(f[2]);
    const price = f[4] !== undefined && f[4] !== '' ? Number(f[4]) : NaN;
    rows.push({
      size: f[0] || null,
      colour: f[1] || null,
      stock: Number.isFinite(qty) ? qty : 0,
      barcode: f[3] ? f[3] : null,
      price: Number.isFinite(price) ? price : salePrice,
    });
  }
  return { blank: lines.length === 0, rows };
}

/** "Restock — …": a variant's name, else the item's (with its unit outside clothing). */
export function restockTitle(target: RestockTarget, kind: ShopKind, units: readonly ItemUnit[]): string {
  if (target.variant) return `Restock — ${target.variant.name}`;
  if (kind === 'clothing') return `Restock — ${target.item.name}`;
  return `Restock — ${target.item.name} (${unitShort(target.item, units)})`;
}

export interface RestockTarget {
  item: Item;
  variant?: { id: string; name: string; stock_qty: number | null } | null;
}

/** The stock line of the restock dialog and of a barcode hit. */
export function stockText(target: RestockTarget, kind: ShopKind, units: readonly ItemUnit[]): string {
  if (target.variant) return `${target.variant.stock_qty ?? 0} in this variant`;
  if (kind === 'clothing') return String(target.item.stock_qty);
  return `${target.item.stock_qty} ${unitShort(target.item, units)}`;
}
