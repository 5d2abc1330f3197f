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

/** A document that shares its number with another of its type (two PCs gave it out). */
export interface NumberClash {
  id: string;
  doc_type: string;
  invoice_number: string;
  party_name: string | null;
  invoice_date: string;
  grand_total: number;
}

/** A PC of the shop refused for a release too old for the shop's books. */
export interface PcBehind {
  pc: string;
  /** Empty when it names no release (one before releases were named). */
  release: string;
  address: string | null;
  seen_at: string;
}

/** A row deleted on this PC that came back because documents on other PCs name it. */
export interface KeptRow {
  table: string;
  key: string;
  note: string;
  kept_at: string;
}

export interface SyncStatus {
  organization_id: string | null;
  cursor: string | null;
  last_at: string | null;
  number_clashes?: NumberClash[];
  pcs_behind?: PcBehind[];
  /** Rows deleted here by an older release that came back from the shop. */
  came_back?: string[];
  this_pc?: string | null;
  kept?: KeptRow[];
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

/** One cloud backup as the portal lists it. */
export interface CloudRemoteFile {
  id: string;
  company_id: string;
  filename: string;
  size_bytes: number;
  created_at: string;
  key_id: string | null;
}

export type CloudBackup = CloudRemoteFile;

export interface GdriveBackupFile {
  id: string;
  name: string;
  size_bytes: number;
  created_at: string;
}

/** The backup settings of the open shop. */
export interface BackupSettings {
  local_enabled: boolean;
  local_path: string;
  gdrive_enabled: boolean;
  gdrive_email: string | null;
  cloud_enabled: boolean;
  retention_days: number;
  schedule: string;
  last_auto_at: string | null;
}

/** How printed bills look; config_json holds the look's flags and footer as JSON text. */
export interface InvoiceTemplate {
  id: string;
  name: string;
  format: string;
  config_json: string;
  is_default: boolean;
}

/** A printer of the shop: a name in the application for a printer of this PC. */
export interface PrinterProfile {
  id: string;
  name: string;
  printer_name: string | null;
  paper_size: string;
  copies: number;
  is_thermal: boolean;
  is_default: boolean;
  is_kot: boolean;
}

/** A printer this PC knows. */
export interface SystemPrinter {
  name: string;
  driver_name: string | null;
  port_name: string | null;
  status: string;
  is_default: boolean;
  is_offline: boolean;
  is_virtual: boolean;
}

/** A local user of the shop; pin goes in only (empty keeps the stored one). */
export interface LocalUser {
  id: string;
  name: string;
  role: string;
  is_active: boolean;
  created_at: string;
  pin: string | null;
}

export interface ItemVariant {
  id: string;
  item_id: string;
  name: string;
  price: number;
  sort_order: number;
  is_active: boolean;
  size: string | null;
  colour: string | null;
  barcode: string | null;
  sku: string | null;
  stock_qty: number;
}

/** The answer of lookup_barcode, as far as the screens read it. */
export interface BarcodeLookup {
  barcode: string;
  existing: Item | null;
  existing_variant: ItemVariant | null;
  name?: string | null;
  brand?: string | null;
  category?: string | null;
  pack_size?: string | null;
  unit_hint?: string | null;
  source?: string;
  lookup_error?: string | null;
}

export interface ItemCategory {
  id: string;
  name: string;
}

export interface ItemAddon {
  id: string;
  item_id: string;
  name: string;
  price: number;
  sort_order: number;
  is_active: boolean;
}

export interface ItemRecipeLine {
  id: string;
  menu_item_id: string;
  ingredient_item_id: string;
  ingredient_name: string;
  qty: number;
}

export interface PaymentMode {
  id: string;
  name: string;
  code: string;
  is_active: boolean;
  sort_order: number;
  is_system: boolean;
}

export interface InvoicePaymentSplit {
  mode: string;
  amount: number;
}

export interface InvoiceLineInput {
  item_id: string | null;
  item_name: string;
  hsn_sac: string | null;
  quantity: number;
  unit: string | null;
  price: number;
  discount_pct: number;
  gst_rate: number;
  cost_price: number;
  variant_id?: string | null;
  variant_name?: string | null;
}

export interface InvoiceInput {
  doc_type: string;
  party_id?: string | null;
  party_name?: string | null;
  party_gstin?: string | null;
  invoice_date: string;
  due_date?: string | null;
  is_inter_state: boolean;
  price_includes_tax?: boolean;
  paid_amount: number;
  payment_mode?: string | null;
  payments?: InvoicePaymentSplit[];
  bill_discount_amount?: number;
  notes?: string | null;
  terms?: string | null;
  salesman?: string | null;
  template_id?: string | null;
  godown_id?: string | null;
  source_estimate_id?: string | null;
  source_doc_id?: string | null;
  lines: InvoiceLineInput[];
}

export interface InvoiceLine {
  id: string;
  item_id: string | null;
  item_name: string;
  hsn_sac: string | null;
  quantity: number;
  unit: string | null;
  price: number;
  discount_pct: number;
  gst_rate: number;
  line_total: number;
  cost_price?: number;
  variant_id?: string | null;
  variant_name?: string | null;
}

export interface Invoice {
  id: string;
  doc_type: string;
  invoice_number: string;
  party_id: string | null;
  party_name: string | null;
  party_gstin?: string | null;
  invoice_date: string;
  due_date: string | null;
  is_inter_state: boolean;
  subtotal: number;
  discount_amount: number;
  taxable_amount: number;
  cgst: number;
  sgst: number;
  igst: number;
  total_tax: number;
  round_off?: number;
  grand_total: number;
  paid_amount: number;
  balance_amount: number;
  status: string;
  notes: string | null;
  terms?: string | null;
  salesman?: string | null;
  template_id?: string | null;
  lines: InvoiceLine[];
  deleted_at?: string | null;
}

export interface Payment {
  id: string;
  payment_type: string;
  party_id: string | null;
  party_name: string | null;
  amount: number;
  mode: string;
  reference: string | null;
  payment_date: string;
  notes: string | null;
  created_at: string;
  /** The smallest allocated invoice, when the payment is allocated. */
  invoice_id?: string | null;
  invoice_number?: string | null;
}

/** An unpaid sale or purchase of a party (list_party_outstanding_invoices). */
export interface OutstandingInvoice {
  id: string;
  doc_type: string;
  invoice_number: string;
  invoice_date: string;
  grand_total: number;
  paid_amount: number;
  balance_amount: number;
  status: string;
}

export interface PaymentAllocationInput {
  invoice_id: string;
  amount: number;
}

export interface PaymentInput {
  payment_type: string;
  party_id: string | null;
  party_name: string | null;
  amount: number;
  mode: string;
  reference: string | null;
  payment_date: string;
  notes: string | null;
  allocations: PaymentAllocationInput[];
}




export interface ManufacturingDashboard {
  open_mo_count: number;
  in_progress_count: number;
  low_raw_count: number;
  open_orders?: { id: string; order_number: string; finished_item_name: string; qty_planned: number; status: string }[];
}

/** The answer of print_invoice_silent. */
export interface PrintResult {
  printed: boolean;
  message: string;
  suggested_filename?: string | null;
}

// Records owned by their area's wrappers.
export type { Godown, Scheme } from './distribution';
export type { DashboardSummary } from './reports';
