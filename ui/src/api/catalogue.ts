// Catalogue and stock commands.
import { invokeCommand } from '../bridge/invoke';
import type { BarcodeLookup, Item, ItemAddon, ItemRecipeLine, ItemVariant } from './types';

export const listItems = (search: string | null = null, itemKind: string | null = null) =>
  invokeCommand<Item[]>('list_items', { search, itemKind });

export const findItemByBarcode = (barcode: string) => invokeCommand<Item | null>('find_item_by_barcode', { barcode });

export const lookupBarcode = (barcode: string) => invokeCommand<BarcodeLookup>('lookup_barcode', { barcode });

export const listItemVariants = (itemId: string) => invokeCommand<ItemVariant[]>('list_item_variants', { itemId });

export const seedSampleData = () => invokeCommand<null>('seed_sample_data');

export const saveItem = (item: Item) => invokeCommand<Item>('save_item', { item });

export const deleteItem = (id: string) => invokeCommand<null>('delete_item', { id });

export const adjustStock = (itemId: string, changeQty: number, note: string | null) =>
  invokeCommand<null>('adjust_stock', { itemId, changeQty, note });

export const adjustVariantStock = (variantId: string, changeQty: number, note: string | null) =>
  invokeCommand<ItemVariant>('adjust_variant_stock', { variantId, changeQty, note });

export const seedClothingStyles = () => invokeCommand<number>('seed_clothing_styles');

export const seedRestaurantMenu = () => invokeCommand<number>('seed_restaurant_menu');

export interface VariantInput {
  itemId: string;
  name: string;
  price: number;
  size: string | null;
  colour: string | null;
  barcode: string | null;
  stockQty: number | null;
}

/** A new variant (`id`, `sortOrder` and `sku` null). */
export const saveItemVariant = (v: VariantInput) =>
  invokeCommand<ItemVariant>('save_item_variant', {
    id: null, itemId: v.itemId, name: v.name, price: v.price, sortOrder: null, size: v.size, colour: v.colour,
    barcode: v.barcode, sku: null, stockQty: v.stockQty,
  });

export const createVariantMatrix = (itemId: string, sizes: string[], colours: string[], defaultStock: number, defaultPrice: number | null) =>
  invokeCommand<ItemVariant[]>('create_variant_matrix', { itemId, sizes, colours, defaultStock, defaultPrice });

export const deleteItemVariant = (id: string) => invokeCommand<null>('delete_item_variant', { id });

export const listItemAddons = (itemId: string) => invokeCommand<ItemAddon[]>('list_item_addons', { itemId });

export const saveItemAddon = (itemId: string, name: string, price: number) =>
  invokeCommand<ItemAddon>('save_item_addon', { id: null, itemId, name, price, sortOrder: null });

export const deleteItemAddon = (id: string) => invokeCommand<null>('delete_item_addon', { id });

export const listItemRecipeLines = (menuItemId: string) =>
  invokeCommand<ItemRecipeLine[]>('list_item_recipe_lines', { menuItemId });

export const saveItemRecipeLine = (menuItemId: string, ingredientItemId: string, qty: number) =>
  invokeCommand<ItemRecipeLine>('save_item_recipe_line', { menuItemId, ingredientItemId, qty, id: null });

export const deleteItemRecipeLine = (id: string) => invokeCommand<null>('delete_item_recipe_line', { id });
