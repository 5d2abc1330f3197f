// The sync rules, one table per synchronised table: for each change-set key
// its table, key column, how rows are selected since a cursor and decided
// against the stored one, and its columns (what travels, which are the
// version's own and which each PC works out for itself, what the applier
// reads from a received row and with which default, what the upsert writes).
// Beside the columns, what a version means beyond its own row:
//   - `figures`: the figures a row holds a share of (a party's balance, an
//     item's or variant's stock, a document's movements); the apply moves
//     them by the difference of the row's share before and after, with the
//     same functions the local steps use (ledger_figures.h);
//   - `version`: Own (its stamp decides), Document (a bill: its lines, its
//     own stock movements and the allocations to it follow its winning
//     version; a revoked one holds no allocation, those of payments saved
//     on their own kept aside here for a later live version; a converted
//     estimate stays converted and becomes one sale; a number another bill
//     holds goes in marked), or OfDocument (a stock movement of a document here is made
//     from that document's winning version, never taken as received);
//   - `cascade`: what goes with a row when a deletion is applied, besides
//     its child arrays; a deletion that documents here still need does not
//     hold (sync_apply.cpp), and a deleted row a received one names comes
//     back from its mark;
//   - a child's `skips_revoked_bill`: an allocation to a revoked or deleted
//     bill is not taken (it is kept aside), the payment stays with its party;
//     what is kept aside still travels with the payment's version, so that a
//     PC where the bill stands holds it as this PC would; a payment taken
//     with a bill follows the bill's winning version: a received deletion
//     of it does not hold while the bill stands here with a later stamp.
// Collecting, applying, the journal and delete triggers, the LAN server and
// the portal stand-in all read these tables; the statements are built from
// them only (queries_sync.cpp) and no name from a received change set ever
// reaches SQL. Stamps (src/base/clock.h) are compared as instants; a row
// stamped further ahead than kStampLeadBound waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

namespace ledgora::sql {

// What a column is to the applier.
enum class SyncRole : uint8_t {
  Data,       // read from the row by `read`, else `fallback`
  Key,        // the row's key (a non-empty string), or for a child its id
  CreatedAt,  // the row's text, else the remote stamp; kept on conflict
  UpdatedAt,  // the remote stamp
  SyncId,     // the row's text, else the key
  DeletedAt,  // the row's text, else NULL
  Parent,     // a child's parent key
  NumberClash,  // 1 when another document here holds the row's number; worked out here, never sent
};

// How a value is read from a received row.
enum class SyncRead : uint8_t {
  Text,         // a JSON string
  Real,         // any JSON number
  Integer,      // a JSON integer that fits in 64 bits
  Positive,     // as Integer; 0 unless above 0
  Flag,         // as Integer; 1 when above 0, else 0
  NonNegative,  // as Integer; negative gives 0
  AtLeastOne,   // as Integer; below 1 gives 1
  IntOrBool,    // as Integer, or true/false as 1/0
  PriceMode,    // "wholesale" (ASCII case ignored) or "retail"
};

// What a missing value (or one of another JSON type) becomes.
enum class SyncDefault : uint8_t {
  Null,
  Text,             // `text`
  Number,           // `number`
  Id,               // the row's key
  StampDate,        // the first ten characters of the remote stamp
  StampDateOr1970,  // the same, "1970-01-01" when the stamp is shorter
  SameAs,           // the value written for the column named `text`
  NewId,            // a child without a string id gets a new UUID
  Skip,             // a child without a non-empty string here is skipped
};

struct SyncColumn {
  std::string_view name;
  SyncRole role = SyncRole::Data;
  SyncRead read = SyncRead::Text;
  SyncDefault fallback = SyncDefault::Null;
  std::string_view text = {};
  double number = 0;
  std::string_view select = {};  // the export's expression; empty: the column
  bool exported = true;          // a key of the export's row objects
  bool updated = true;           // set by the upsert's conflict branch
};

constexpr SyncColumn sync_key(std::string_view n) { return {.name = n, .role = SyncRole::Key}; }
constexpr SyncColumn sync_child_key(std::string_view n, SyncDefault d) {
  return {.name = n, .role = SyncRole::Key, .fallback = d};
}
constexpr SyncColumn sync_parent(std::string_view n, bool exported) {
  return {.name = n, .role = SyncRole::Parent, .exported = exported};
}
constexpr SyncColumn sync_text(std::string_view n, std::string_view d) {
  return {.name = n, .fallback = SyncDefault::Text, .text = d};
}
constexpr SyncColumn sync_text_id(std::string_view n) { return {.name = n, .fallback = SyncDefault::Id}; }
constexpr SyncColumn sync_opt_text(std::string_view n) { return {.name = n}; }
constexpr SyncColumn sync_real(std::string_view n, double d) {
  return {.name = n, .read = SyncRead::Real, .fallback = SyncDefault::Number, .number = d};
}
constexpr SyncColumn sync_opt_real(std::string_view n) { return {.name = n, .read = SyncRead::Real}; }
constexpr SyncColumn sync_int(std::string_view n, double d, SyncRead r = SyncRead::Integer) {
  return {.name = n, .read = r, .fallback = SyncDefault::Number, .number = d};
}
constexpr SyncColumn sync_selected(SyncColumn c, std::string_view expression) {
  c.select = expression;
  return c;
}
constexpr SyncColumn sync_kept(SyncColumn c) {
  c.updated = false;
  return c;
}
// A figure each PC works out from its own books (a stock, a balance): sent,
// taken for a new row, never written over a stored one (the apply works it
// out again), and never a reason for a new stamp (the statements that move
// it leave updated_at alone).
constexpr SyncColumn sync_figure(SyncColumn c) { return sync_kept(c); }
constexpr SyncColumn sync_skip_without(std::string_view n) { return {.name = n, .fallback = SyncDefault::Skip}; }

// The stamps and sync id as the core exports send them (as stored).
constexpr SyncColumn sync_created() { return {.name = "created_at", .role = SyncRole::CreatedAt, .updated = false}; }
constexpr SyncColumn sync_updated() { return {.name = "updated_at", .role = SyncRole::UpdatedAt}; }
constexpr SyncColumn sync_id_col() { return {.name = "sync_id", .role = SyncRole::SyncId}; }
constexpr SyncColumn sync_deleted() { return {.name = "deleted_at", .role = SyncRole::DeletedAt}; }
// The stamps of the other exports: the database's time in place of NULL.
constexpr SyncColumn sync_created_filled() {
  return {.name = "created_at",
          .role = SyncRole::CreatedAt,
          .select = "COALESCE(created_at, datetime('now'))",
          .updated = false};
}
constexpr SyncColumn sync_updated_filled() {
  return {.name = "updated_at", .role = SyncRole::UpdatedAt, .select = "COALESCE(updated_at, created_at, datetime('now'))"};
}

// How the rows of a table are selected since a cursor.
enum class SyncForm : uint8_t {
  Profile,   // row 1 when its stamp is after the cursor
  Extra,     // COALESCE(updated_at, created_at, '1970-01-01') > cursor OR sync_id IS NULL
  Settings,  // every travelling setting while the settings hash changed
  Core,      // COALESCE(updated_at, created_at) > cursor OR sync_id IS NULL
  CoreLive,  // the same, live rows only
  Counters,  // COALESCE(updated_at, '1970-01-01') > cursor OR updated_at IS NULL
};

// How a received row is decided against the local one.
enum class SyncRule : uint8_t {
  Profile,    // the stamp test on row 1; an empty stamp writes the current time
  Stamp,      // an empty remote stamp wins; else the greater stamp wins
  Settings,   // always written (but the marker and device-local keys)
  Core,       // the greater stamp wins; an empty remote stamp only over an unstamped row
  Presence,   // inserted when absent, never updated
  Counter,    // the larger next_number wins; equal numbers by stamp
  UpdatedAt,  // the stored updated_at, NULL meaning the remote row wins
};

// Work after a row was written.
enum class SyncFollowUp : uint8_t { None, ItemStock, VariantStock, OneModePerCode, NeedsWorkCenter };

// The figures a row holds a share of (see the top of this file).
enum class SyncFigures : uint8_t { None, Party, Item, Variant, Movement, Document, Payment };

// What decides a row's version (see the top of this file).
enum class SyncVersion : uint8_t { Own, Document, OfDocument };

// What goes with a row whose deletion is applied, besides its children.
enum class SyncCascade : uint8_t { None, DocumentAllocations, PaymentAllocations, ItemVariants };

struct SyncChild {
  std::string_view key;     // the parent row's array
  std::string_view table;
  std::string_view parent;  // the child's column naming its parent
  std::span<const SyncColumn> columns;
  bool upsert;              // on a conflict of the id, update the columns marked updated
  bool skips_revoked_bill = false;  // a child naming a revoked or deleted bill is not taken
};

struct SyncTable {
  std::string_view key;  // change-set key
  std::string_view table;
  std::string_view key_column;
  SyncForm form;
  SyncRule rule;
  bool paged;
  bool marked_after_push;    // its sync_id is set after an accepted push
  bool sync_id_falls_back;   // the export sends the id for an empty sync_id
  SyncFollowUp follow_up;
  std::span<const SyncColumn> columns;
  std::span<const SyncChild> children = {};
  SyncFigures figures = SyncFigures::None;
  SyncVersion version = SyncVersion::Own;
  SyncCascade cascade = SyncCascade::None;
};

inline constexpr int64_t kSyncPageSize = 500;
inline constexpr std::string_view kSettingsHashKey = "__settings_hash__";

// Settings that belong to one PC: keys that begin with one of the prefixes,
// and the backup settings. They never travel and are never overwritten.
inline constexpr std::string_view kDeviceLocalSettingPrefixes[] = {"sync.", "device."};
inline constexpr std::string_view kDeviceLocalSettingKeys[] = {
    "backup_schedule",      "backup_local_path",    "backup_last_auto_at",   "backup_gdrive_email",
    "backup_local_enabled", "backup_cloud_enabled", "backup_gdrive_enabled", "backup_retention_days"};

// --- Columns, table by table --------------------------------------------------

inline constexpr SyncColumn business_profile_columns[] = {
    sync_key("id"), sync_text("name", "Shop"), sync_opt_text("legal_name"), sync_opt_text("gstin"),
    sync_opt_text("pan"), sync_opt_text("state_code"), sync_opt_text("address"), sync_opt_text("city"),
    sync_opt_text("pincode"), sync_opt_text("phone"), sync_opt_text("email"), sync_opt_text("logo_path"),
    sync_text("invoice_prefix", "INV"), sync_opt_text("financial_year_start"),
    sync_selected(sync_text("business_type", ""), "COALESCE(business_type, '')"), sync_created(), sync_updated()};

inline constexpr SyncColumn item_units_columns[] = {
    sync_key("id"), sync_text_id("name"), {.name = "short", .fallback = SyncDefault::SameAs, .text = "name"},
    sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn item_categories_columns[] = {sync_key("id"), sync_text_id("name"),
                                                         sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn godowns_columns[] = {
    sync_key("id"), sync_text_id("name"), sync_opt_text("address"), sync_int("is_default", 0),
    sync_selected(sync_text("godown_kind", "warehouse"), "COALESCE(godown_kind, 'warehouse')"),
    sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn payment_modes_columns[] = {
    sync_key("id"), sync_text("name", "Mode"), sync_text_id("code"), sync_int("is_active", 0, SyncRead::NonNegative),
    sync_int("sort_order", 0), sync_int("is_system", 0), sync_created_filled(), sync_updated_filled(),
    sync_id_col()};

inline constexpr SyncColumn users_columns[] = {
    sync_key("id"), sync_text("name", "User"), sync_text("role", "cashier"), sync_opt_text("pin_hash"),
    sync_int("is_active", 0, SyncRead::NonNegative), sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn printer_profiles_columns[] = {
    sync_key("id"), sync_text_id("name"), sync_opt_text("printer_name"), sync_text("paper_size", "A4"),
    sync_int("copies", 1, SyncRead::AtLeastOne), sync_int("is_thermal", 0), sync_int("is_default", 0),
    sync_selected(sync_int("is_kot", 0), "COALESCE(is_kot, 0)"), sync_created_filled(), sync_updated_filled(),
    sync_id_col()};

inline constexpr SyncColumn invoice_templates_columns[] = {
    sync_key("id"), sync_text_id("name"), sync_text("format", "a4"), sync_text("config_json", "{}"),
    sync_int("is_default", 0), sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn settings_columns[] = {sync_key("key"), sync_opt_text("value"), sync_updated()};

inline constexpr SyncColumn parties_columns[] = {
    sync_key("id"), sync_text("party_type", "customer"), sync_text("name", "Unknown"), sync_opt_text("gstin"),
    sync_opt_text("phone"), sync_opt_text("email"), sync_opt_text("billing_address"),
    sync_opt_text("shipping_address"), sync_opt_text("state_code"), sync_real("opening_balance", 0),
    sync_figure(sync_real("balance", 0)), sync_opt_real("credit_limit"), sync_opt_text("notes"),
    sync_selected({.name = "price_mode", .read = SyncRead::PriceMode}, "COALESCE(price_mode, 'retail')"),
    sync_created(), sync_updated(), sync_id_col(), sync_deleted()};

inline constexpr SyncColumn items_columns[] = {
    sync_key("id"), sync_text("item_type", "product"), sync_text("name", "Item"), sync_opt_text("sku"),
    sync_opt_text("barcode"), sync_opt_text("hsn_sac"), sync_opt_text("category_id"), sync_opt_text("unit_id"),
    sync_real("gst_rate", 0), sync_real("sale_price", 0), sync_real("purchase_price", 0), sync_opt_real("mrp"),
    sync_int("price_includes_tax", 0), sync_figure(sync_real("stock_qty", 0)), sync_opt_real("low_stock_alert"),
    sync_real("opening_stock", 0),
    sync_selected(sync_int("allow_negative_stock", 0), "COALESCE(allow_negative_stock, 0)"),
    sync_selected(sync_real("wholesale_price", 0), "COALESCE(wholesale_price, 0)"),
    sync_selected(sync_real("wholesale_min_qty", 0), "COALESCE(wholesale_min_qty, 0)"),
    sync_selected(sync_int("is_veg", 0, SyncRead::Positive), "COALESCE(is_veg, 1)"), sync_opt_text("image_path"),
    sync_selected(sync_text("item_kind", "dish"), "COALESCE(item_kind, 'dish')"),
    sync_int("is_active", 0, SyncRead::Positive), sync_created(), sync_updated(), sync_id_col(), sync_deleted()};

inline constexpr SyncColumn item_recipe_lines_columns[] = {
    sync_key("id"), sync_text("menu_item_id", ""), sync_text("ingredient_item_id", ""), sync_real("qty", 1),
    sync_created(), sync_updated(), sync_id_col(), sync_deleted()};

inline constexpr SyncColumn item_variants_columns[] = {
    sync_key("id"), sync_text("item_id", ""), sync_text("name", ""), sync_real("price", 0),
    sync_int("sort_order", 0), sync_int("is_active", 0, SyncRead::Flag), sync_opt_text("size"),
    sync_opt_text("colour"), sync_opt_text("barcode"), sync_opt_text("sku"), sync_figure(sync_real("stock_qty", 0)),
    sync_created(), sync_updated(), sync_id_col()};

inline constexpr SyncColumn invoices_columns[] = {
    sync_key("id"), sync_text("doc_type", "sale"), sync_text_id("invoice_number"), sync_opt_text("party_id"),
    sync_opt_text("party_name"), sync_opt_text("party_gstin"),
    {.name = "invoice_date", .fallback = SyncDefault::StampDate}, sync_opt_text("due_date"),
    sync_int("is_inter_state", 0), sync_real("subtotal", 0), sync_real("discount_amount", 0),
    sync_real("taxable_amount", 0), sync_real("cgst", 0), sync_real("sgst", 0), sync_real("igst", 0),
    sync_real("total_tax", 0), sync_real("round_off", 0), sync_real("grand_total", 0), sync_real("paid_amount", 0),
    sync_real("balance_amount", 0), sync_real("profit", 0), sync_text("status", "unpaid"), sync_opt_text("notes"),
    sync_opt_text("terms"), sync_opt_text("salesman"), sync_kept(sync_opt_text("template_id")), sync_created(),
    sync_updated(), sync_id_col(), sync_deleted(), sync_int("print_count", 0), sync_opt_text("godown_id"),
    sync_opt_text("source_doc_id"), {.name = "number_clash", .role = SyncRole::NumberClash, .exported = false}};

// A line moved here from another invoice keeps all but these.
inline constexpr SyncColumn invoice_lines_columns[] = {
    sync_kept(sync_child_key("id", SyncDefault::Skip)), sync_parent("invoice_id", true),
    sync_kept(sync_opt_text("item_id")), sync_text("item_name", "Line"), sync_kept(sync_opt_text("hsn_sac")),
    sync_real("quantity", 1), sync_kept(sync_opt_text("unit")), sync_real("price", 0),
    sync_kept(sync_real("discount_pct", 0)), sync_kept(sync_real("discount_amount", 0)),
    sync_kept(sync_real("gst_rate", 0)), sync_kept(sync_real("taxable_amount", 0)), sync_kept(sync_real("cgst", 0)),
    sync_kept(sync_real("sgst", 0)), sync_kept(sync_real("igst", 0)), sync_real("line_total", 0),
    sync_kept(sync_real("cost_price", 0)), sync_opt_text("variant_id")};

inline constexpr SyncChild invoices_children[] = {{"lines", "invoice_lines", "invoice_id", invoice_lines_columns, true}};

inline constexpr SyncColumn payments_columns[] = {
    sync_key("id"), sync_text("payment_type", "in"), sync_opt_text("party_id"), sync_opt_text("party_name"),
    sync_real("amount", 0), sync_text("mode", "cash"), sync_opt_text("reference"),
    {.name = "payment_date", .fallback = SyncDefault::StampDate}, sync_opt_text("notes"), sync_created(),
    sync_id_col(), sync_deleted(),
    {.name = "updated_at", .role = SyncRole::UpdatedAt, .select = "COALESCE(updated_at, created_at)"}};

inline constexpr SyncColumn payment_allocations_columns[] = {
    sync_kept(sync_child_key("id", SyncDefault::Skip)), sync_kept(sync_parent("payment_id", true)),
    sync_kept(sync_skip_without("invoice_id")), sync_real("amount", 0)};

inline constexpr SyncChild payments_children[] = {
    {"allocations", "payment_allocations", "payment_id", payment_allocations_columns, true, true}};

inline constexpr SyncColumn stock_movements_columns[] = {
    sync_key("id"), sync_opt_text("item_id"), sync_opt_text("godown_id"), sync_real("change_qty", 0),
    sync_text("reason", "adjustment"), sync_opt_text("ref_id"), sync_opt_text("note"), sync_opt_text("variant_id"),
    sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn doc_counters_columns[] = {
    sync_key("doc_type"), sync_int("next_number", 1, SyncRead::AtLeastOne),
    {.name = "updated_at", .role = SyncRole::UpdatedAt, .select = "COALESCE(updated_at, datetime('now'))"}};

inline constexpr SyncColumn item_batches_columns[] = {
    sync_key("id"), sync_opt_text("item_id"), sync_opt_text("batch_no"), sync_opt_text("mfg_date"),
    sync_opt_text("expiry_date"), sync_opt_text("godown_id"), sync_real("qty", 0), sync_created_filled(),
    sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn schemes_columns[] = {
    sync_key("id"), sync_opt_text("name"), sync_text("scheme_type", "qty_discount"), sync_real("min_qty", 1),
    sync_real("discount_pct", 0), sync_opt_text("item_id"), sync_opt_text("party_id"), sync_opt_text("starts_on"),
    sync_opt_text("ends_on"), sync_int("is_active", 0), sync_created_filled(), sync_updated_filled(),
    sync_id_col()};

inline constexpr SyncColumn stock_transfers_columns[] = {
    sync_key("id"), sync_opt_text("transfer_number"), sync_opt_text("from_godown_id"),
    sync_opt_text("to_godown_id"), sync_opt_text("transfer_date"), sync_opt_text("notes"),
    sync_text("status", "completed"), sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn stock_transfer_lines_columns[] = {
    sync_child_key("id", SyncDefault::NewId), sync_parent("transfer_id", false), sync_opt_text("item_id"),
    sync_real("qty", 0)};

inline constexpr SyncChild stock_transfers_children[] = {
    {"lines", "stock_transfer_lines", "transfer_id", stock_transfer_lines_columns, false}};

inline constexpr SyncColumn van_dispatches_columns[] = {
    sync_key("id"), sync_opt_text("dispatch_number"), sync_opt_text("warehouse_godown_id"),
    sync_opt_text("van_godown_id"), sync_opt_text("salesman"), sync_opt_text("route_notes"),
    sync_opt_text("dispatch_date"), sync_text("status", "open"), sync_opt_text("notes"), sync_opt_text("closed_at"),
    sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn van_dispatch_lines_columns[] = {
    sync_child_key("id", SyncDefault::NewId), sync_parent("dispatch_id", false), sync_opt_text("item_id"),
    sync_real("qty_loaded", 0), sync_real("qty_returned", 0)};

inline constexpr SyncChild van_dispatches_children[] = {
    {"lines", "van_dispatch_lines", "dispatch_id", van_dispatch_lines_columns, false}};

inline constexpr SyncColumn bom_lines_columns[] = {
    sync_key("id"), sync_opt_text("finished_item_id"), sync_opt_text("component_item_id"), sync_real("qty", 1),
    sync_real("scrap_pct", 0), sync_int("sort_order", 0), sync_opt_text("notes"), sync_created_filled(),
    sync_updated_filled(), sync_id_col(), sync_deleted()};

inline constexpr SyncColumn bom_costing_columns[] = {
    sync_key("finished_item_id"), sync_real("labour_per_unit", 0), sync_real("overhead_per_unit", 0),
    sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn bom_operations_columns[] = {
    sync_key("id"), sync_opt_text("finished_item_id"), sync_opt_text("name"), sync_int("sort_order", 0),
    sync_real("estimated_minutes", 0), sync_opt_text("work_center_id"), sync_created_filled(),
    sync_updated_filled(), sync_id_col(), sync_deleted()};

inline constexpr SyncColumn production_orders_columns[] = {
    sync_key("id"), sync_opt_text("order_number"), sync_opt_text("finished_item_id"), sync_real("qty_planned", 0),
    sync_real("qty_produced", 0), sync_opt_text("godown_id"), sync_text("status", "draft"),
    sync_opt_text("order_date"), sync_opt_text("completed_at"), sync_opt_text("notes"),
    sync_opt_text("worker_name"), sync_selected(sync_real("labour_cost", 0), "COALESCE(labour_cost, 0)"),
    sync_selected(sync_real("overhead_cost", 0), "COALESCE(overhead_cost, 0)"),
    sync_selected(sync_real("material_cost", 0), "COALESCE(material_cost, 0)"),
    sync_selected(sync_real("std_material_cost", 0), "COALESCE(std_material_cost, 0)"),
    sync_selected(sync_real("std_labour_cost", 0), "COALESCE(std_labour_cost, 0)"),
    sync_selected(sync_real("std_overhead_cost", 0), "COALESCE(std_overhead_cost, 0)"),
    sync_selected(sync_real("qty_rejected", 0), "COALESCE(qty_rejected, 0)"), sync_opt_text("qc_notes"),
    sync_selected(sync_int("materials_issued", 0, SyncRead::IntOrBool), "COALESCE(materials_issued, 0)"),
    sync_opt_text("materials_issued_at"), sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn production_order_lines_columns[] = {
    sync_child_key("id", SyncDefault::NewId), sync_parent("order_id", false), sync_opt_text("component_item_id"),
    sync_real("qty_per_unit", 1), sync_real("scrap_pct", 0), sync_real("qty_required", 0),
    sync_int("sort_order", 0), sync_selected(sync_real("qty_issued", 0), "COALESCE(qty_issued, 0)")};

inline constexpr SyncColumn production_order_operations_columns[] = {
    sync_child_key("id", SyncDefault::NewId), sync_parent("order_id", false), sync_text("name", "Step"),
    sync_int("sort_order", 0), sync_text("status", "pending"), sync_opt_text("started_at"),
    sync_opt_text("completed_at"), sync_opt_text("worker_name"), sync_opt_text("work_center_id")};

inline constexpr SyncChild production_orders_children[] = {
    {"lines", "production_order_lines", "order_id", production_order_lines_columns, false},
    {"operations", "production_order_operations", "order_id", production_order_operations_columns, false}};

inline constexpr SyncColumn work_centers_columns[] = {
    sync_key("id"), sync_opt_text("name"), sync_opt_text("notes"), sync_int("is_active", 1, SyncRead::IntOrBool),
    sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn job_work_orders_columns[] = {
    sync_key("id"), sync_opt_text("job_number"), sync_opt_text("party_id"), sync_text("status", "draft"),
    sync_opt_text("sent_date"), sync_opt_text("received_date"),
    sync_selected(sync_real("processing_charge", 0), "COALESCE(processing_charge, 0)"), sync_opt_text("notes"),
    sync_created_filled(), sync_updated_filled(), sync_id_col()};

inline constexpr SyncColumn job_work_lines_columns[] = {
    sync_child_key("id", SyncDefault::NewId), sync_parent("job_id", false), sync_opt_text("item_id"),
    sync_real("qty_sent", 0), sync_real("qty_received", 0), sync_int("sort_order", 0)};

inline constexpr SyncChild job_work_orders_children[] = {
    {"lines", "job_work_lines", "job_id", job_work_lines_columns, false}};

inline constexpr SyncColumn schedule_entries_columns[] = {
    sync_key("id"), sync_text("title", "Plan"), sync_opt_text("order_id"), sync_opt_text("work_center_id"),
    sync_opt_text("operation_id"), {.name = "start_date", .fallback = SyncDefault::StampDateOr1970},
    {.name = "end_date", .fallback = SyncDefault::SameAs, .text = "start_date"}, sync_real("planned_minutes", 0),
    sync_opt_text("notes"), sync_created_filled(), sync_updated_filled(), sync_id_col(), sync_deleted()};

inline constexpr SyncColumn work_center_capacities_columns[] = {
    sync_key("work_center_id"), sync_real("hours_per_day", 8), sync_created_filled(), sync_updated_filled(),
    sync_id_col()};

// --- The 29 tables, in the order of collection and apply ---------------------

inline constexpr SyncTable sync_tables[] = {
    {"business_profile", "business_profile", "id", SyncForm::Profile, SyncRule::Profile, false, false, false, SyncFollowUp::None,
     business_profile_columns},
    {"item_units", "item_units", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None, item_units_columns},
    {"item_categories", "item_categories", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None,
     item_categories_columns},
    {"godowns", "godowns", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None, godowns_columns},
    {"payment_modes", "payment_modes", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::OneModePerCode,
     payment_modes_columns},
    {"users", "users_local", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None, users_columns},
    {"printer_profiles", "printer_profiles", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None,
     printer_profiles_columns},
    {"invoice_templates", "invoice_templates", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None,
     invoice_templates_columns},
    {"settings", "settings", "key", SyncForm::Settings, SyncRule::Settings, false, false, false, SyncFollowUp::None, settings_columns},
    {"parties", "parties", "id", SyncForm::Core, SyncRule::Core, true, true, false, SyncFollowUp::None, parties_columns, {},
     SyncFigures::Party},
    {"items", "items", "id", SyncForm::Core, SyncRule::Core, true, true, false, SyncFollowUp::ItemStock, items_columns, {},
     SyncFigures::Item, SyncVersion::Own, SyncCascade::ItemVariants},
    {"item_recipe_lines", "item_recipe_lines", "id", SyncForm::CoreLive, SyncRule::Core, true, true, false, SyncFollowUp::None,
     item_recipe_lines_columns},
    {"item_variants", "item_variants", "id", SyncForm::Core, SyncRule::Core, true, true, false, SyncFollowUp::VariantStock,
     item_variants_columns, {}, SyncFigures::Variant},
    {"invoices", "invoices", "id", SyncForm::Core, SyncRule::Core, true, true, true, SyncFollowUp::None, invoices_columns, invoices_children,
     SyncFigures::Document, SyncVersion::Document, SyncCascade::DocumentAllocations},
    {"payments", "payments", "id", SyncForm::Core, SyncRule::Core, true, true, true, SyncFollowUp::None, payments_columns, payments_children,
     SyncFigures::Payment, SyncVersion::Own, SyncCascade::PaymentAllocations},
    {"stock_movements", "stock_movements", "id", SyncForm::Extra, SyncRule::Presence, true, true, false, SyncFollowUp::None,
     stock_movements_columns, {}, SyncFigures::Movement, SyncVersion::OfDocument},
    {"doc_counters", "doc_counters", "doc_type", SyncForm::Counters, SyncRule::Counter, false, false, false, SyncFollowUp::None,
     doc_counters_columns},
    {"item_batches", "item_batches", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None, item_batches_columns},
    {"schemes", "schemes", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None, schemes_columns},
    {"stock_transfers", "stock_transfers", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None,
     stock_transfers_columns, stock_transfers_children},
    {"van_dispatches", "van_dispatches", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None,
     van_dispatches_columns, van_dispatches_children},
    {"bom_lines", "bom_lines", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None, bom_lines_columns},
    {"bom_costing", "bom_costing", "finished_item_id", SyncForm::Extra, SyncRule::UpdatedAt, false, true, false, SyncFollowUp::None,
     bom_costing_columns},
    {"bom_operations", "bom_operations", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None,
     bom_operations_columns},
    {"production_orders", "production_orders", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None,
     production_orders_columns, production_orders_children},
    {"work_centers", "work_centers", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None, work_centers_columns},
    {"job_work_orders", "job_work_orders", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None,
     job_work_orders_columns, job_work_orders_children},
    {"schedule_entries", "schedule_entries", "id", SyncForm::Extra, SyncRule::Stamp, false, true, false, SyncFollowUp::None,
     schedule_entries_columns},
    {"work_center_capacities", "work_center_capacities", "work_center_id", SyncForm::Extra, SyncRule::UpdatedAt, false, true,
     false, SyncFollowUp::NeedsWorkCenter, work_center_capacities_columns},
};

inline constexpr size_t kSyncTableCount = std::size(sync_tables);

// A column of a sent row (or of its child array) naming a row that the
// receiver must already have (the database checks it), with how the
// shopkeeper calls that row. A page of one table can end before the rows
// another table's page refers to: the collection adds the referred rows of
// paged tables that are due anyway, in this order, so that invoices added for
// allocations bring their parties too. A row refused for a missing one waits
// with these words, and a deleted row named here comes back from its mark.
struct SyncReference {
  std::string_view from;   // change-set key
  std::string_view child;  // its child array, or empty for the row itself
  std::string_view column;
  std::string_view to;     // the referred table's change-set key
  std::string_view what;   // "its party", "the bill it pays"…
};

inline constexpr SyncReference sync_references[] = {
    {"payments", "allocations", "invoice_id", "invoices", "the bill it pays"},
    {"invoices", "", "party_id", "parties", "its party"},
    {"payments", "", "party_id", "parties", "its party"},
    {"job_work_orders", "", "party_id", "parties", "its party"},
    {"items", "", "category_id", "item_categories", "its category"},
    {"items", "", "unit_id", "item_units", "its unit"},
    {"stock_movements", "", "item_id", "items", "its item"},
    {"item_batches", "", "item_id", "items", "its item"},
    {"stock_transfers", "lines", "item_id", "items", "an item on it"},
    {"van_dispatches", "lines", "item_id", "items", "an item on it"},
    {"bom_lines", "", "finished_item_id", "items", "its finished item"},
    {"bom_lines", "", "component_item_id", "items", "its component"},
    {"bom_costing", "", "finished_item_id", "items", "its finished item"},
    {"bom_operations", "", "finished_item_id", "items", "its finished item"},
    {"production_orders", "", "finished_item_id", "items", "its finished item"},
    {"production_orders", "lines", "component_item_id", "items", "a component on it"},
    {"job_work_orders", "lines", "item_id", "items", "an item on it"},
};

// The items a bill's lines name: not checked by the database, but a written
// bill's stock moves by them, so those deleted here come back with it.
inline constexpr SyncReference sync_line_items = {"invoices", "lines", "item_id", "items", "an item on it"};
static_assert(kSyncTableCount == 29);

}  // namespace ledgora::sql
