// Kitchen ingredient commands of the raw stock screen.
import { invokeCommand } from '../bridge/invoke';
import type { Item } from './types';

export const saveRawItem = (item: Item) => invokeCommand<Item>('save_item', { item });

export const deleteRawItem = (id: string) => invokeCommand<null>('delete_item', { id });

export const restockItem = (itemId: string, changeQty: number, note: string | null) =>
  invokeCommand<null>('adjust_stock', { itemId, changeQty, note });

/** Answers the number of ingredients added. */
export const seedRestaurantRawStock = () => invokeCommand<number>('seed_restaurant_raw_stock');
