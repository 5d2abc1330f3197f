// Blank records that editors start from.
import type { BusinessProfile, Item, Party } from './types';

export const newParty = (over: Partial<Party> = {}): Party => ({
  id: '', name: '', party_type: 'customer', gstin: null, phone: null, email: null, billing_address: null,
  shipping_address: null, state_code: null, opening_balance: 0, balance: 0, credit_limit: null, price_mode: 'retail',
  notes: null, ...over,
});

export const newItem = (over: Partial<Item> = {}): Item => ({
  id: '', name: '', item_type: 'product', sku: null, barcode: null, hsn_sac: null, category_id: null, unit_id: null,
  gst_rate: 18, sale_price: 0, purchase_price: 0, mrp: null, stock_qty: 0, opening_stock: 0, low_stock_alert: null,
  price_includes_tax: false, allow_negative_stock: false, wholesale_price: 0, wholesale_min_qty: 0, image_path: null,
  is_veg: 1, item_kind: 'dish', is_active: true, ...over,
});

export const newBusinessProfile = (over: Partial<BusinessProfile> = {}): BusinessProfile => ({
  name: '', legal_name: null, gstin: null, pan: null, state_code: null, address: null, city: null, pincode: null,
  phone: null, email: null, logo_path: null, invoice_prefix: 'INV', financial_year_start: null, business_type: '', ...over,
});
