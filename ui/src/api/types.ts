// Records that cross the command bridge, with the back end's snake_case keys.

/** A shop registered on this PC. */
export interface Company {
  id: string;
  name: string;
  gstin: string | null;
  state_code: string | null;
  created_at: string;
  last_opened: string | null;
  account_email: string | null;
}

/** The open shop's profile. */
export interface BusinessProfile {
  name: string;
  legal_name: string | null;
  gstin: string | null;
  pan: string | null;
  state_code: string | null;
  address: string | null;
  city: string | null;
  pincode: string | null;
  phone: string | null;
  email: string | null;
  logo_path: string | null;
  invoice_prefix: string;
  financial_year_start: string | null;
  business_type: string;
}

/** One of the signed-in account's shops, merged from the portal and this PC. */
export interface AccountShop {
  id: string;
  name: string;
  gstin: string | null;
  state_code: string | null;
  on_this_pc: boolean;
  from_cloud: boolean;
  business_type: string;
}

export interface AccountShopList {
  shops: AccountShop[];
}

/** The owner account signed in on this PC. */
export interface AccountSession {
  email: string;
}

/** The shop user signed in on a client PC. */
export interface ShopUserSession {
  user_id: string;
  name: string;
  role: string;
  org_id: string;
  org_name: string;
  business_type: string;
  server_ip: string;
}

export type InstallRole = 'server' | 'client';

export interface OkMessage {
  ok: boolean;
  message: string;
}

/** Rows per synchronised table in one change set. */
export type SyncCounts = Partial<Record<
  | 'parties' | 'items' | 'item_recipe_lines' | 'item_variants' | 'invoices' | 'payments'
  | 'business_profile' | 'users' | 'payment_modes' | 'item_units' | 'item_categories' | 'godowns'
  | 'printer_profiles' | 'invoice_templates' | 'settings' | 'stock_movements' | 'doc_counters'
  | 'item_batches' | 'schemes' | 'stock_transfers' | 'van_dispatches' | 'bom_lines' | 'bom_costing'
  | 'bom_operations' | 'production_orders' | 'work_centers' | 'job_work_orders' | 'schedule_entries'
  | 'work_center_capacities',
  number
>>;

/** Outcome of one sync run: the answer of sync_now / sync_push and the "sync://push-finished" payload. */
export interface SyncResult {
  ok: boolean;
  message: string;
  organization_id: string;
  pushed: SyncCounts;
  pulled: SyncCounts;
  cursor: string;
}

export interface SyncStatus {
  organization_id: string | null;
  cursor: string | null;
  last_at: string | null;
}

/** Payload of "backup://auto". */
export interface AutoBackupEvent {
  status: 'ok' | 'partial' | 'error' | string;
  message: string;
}

export interface Party {
  id: string;
  name: string;
  party_type: string;
  gstin: string | null;
  phone: string | null;
  email: string | null;
  billing_address: string | null;
  shipping_address: string | null;
  state_code: string | null;
  opening_balance: number;
  balance: number;
  credit_limit: number | null;
  price_mode: string;
  notes: string | null;
}

export interface Item {
  id: string;
  name: string;
  item_type: string;
  sku: string | null;
  barcode: string | null;
  hsn_sac: string | null;
  category_id: string | null;
  unit_id: string | null;
  gst_rate: number;
  sale_price: number;
  purchase_price: number;
  mrp: number | null;
  stock_qty: number;
  opening_stock: number;
  low_stock_alert: number | null;
  price_includes_tax: boolean;
  allow_negative_stock: boolean;
  wholesale_price: number;
  wholesale_min_qty: number;
  image_path: string | null;
  is_veg: number;
  item_kind: string;
  is_active: boolean;
}

export interface ItemUnit {
  id: string;
  name: string;
  short: string;
}

/** One entry of a shop's backup history. */
export interface BackupRecord {
  id: string;
  company_id: string;
  created_at: string;
  destination: 'local' | 'gdrive' | 'cloud' | string;
  path_or_file_id: string;
  size_bytes: number;
  status: string;
}

export interface CloudBackup {
  id: string;
  company_id: string;
  filename: string;
  size_bytes: number;
  created_at: string;
  key_id: string | null;
}

export interface GdriveBackupFile {
  id: string;
  name: string;
  size_bytes: number;
  created_at: string;
}

/** The backup settings of the open shop; the shop-loading screen reads the Drive fields only. */
export interface BackupSettings {
  gdrive_enabled: boolean;
  gdrive_email: string | null;
  [field: string]: unknown;
}
