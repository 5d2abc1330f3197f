// The restaurant's sample ingredients.
import { invokeCommand } from '../bridge/invoke';

/** Answers the number of ingredients added. */
export const seedRestaurantRawStock = () => invokeCommand<number>('seed_restaurant_raw_stock');
