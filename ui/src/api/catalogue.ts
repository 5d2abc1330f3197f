// Catalogue and stock commands.
import { invokeCommand } from '../bridge/invoke';
import type { BarcodeLookup, Item, ItemVariant } from './types';

export const listItems = (search: string | null = null, itemKind: string | null = null) =>
  invokeCommand<Item[]>('list_items', { search, itemKind });

export const findItemByBarcode = (barcode: string) => invokeCommand<Item | null>('find_item_by_barcode', { barcode });

export const lookupBarcode = (barcode: string) => invokeCommand<BarcodeLookup>('lookup_barcode', { barcode });

export const listItemVariants = (itemId: string) => invokeCommand<ItemVariant[]>('list_item_variants', { itemId });

export const seedSampleData = () => invokeCommand<null>('seed_sample_data');

/** Creates an item (empty id) or updates one; answers the saved item. */
export const saveItem = (item: Item) => invokeCommand<Item>('save_item', { item });
