/*
 * Ties the members of the sync result structs to the text names they go by as records. Each spec()
 * builds its table once, on its first call, as a function-local static, and hands out a reference
 * that stays good until the program ends. An entry pairs a string with a pointer to member: the
 * compiler checks the pointer but not the string, so renaming a member does not by itself change
 * its text name.
 */
#include "records/sync_records.h"

namespace ledgora {

// The names are the 29 change-set keys of sync_tables in sync_rules.h, so the count of users goes
// under "users" although its table is users_local. The static_assert there counts only
// sync_tables: a table added there without an entry here still compiles.
const RecordSpec<SyncCounts>& SyncCounts::spec() {
  using C = SyncCounts;
  static const RecordSpec<C> s{
      "SyncCounts",
      {field("parties", &C::parties), field("items", &C::items), field("item_recipe_lines", &C::item_recipe_lines),
       field("item_variants", &C::item_variants), field("invoices", &C::invoices), field("payments", &C::payments),
       field("business_profile", &C::business_profile), field("users", &C::users),
       field("payment_modes", &C::payment_modes), field("item_units", &C::item_units),
       field("item_categories", &C::item_categories), field("godowns", &C::godowns),
       field("printer_profiles", &C::printer_profiles), field("invoice_templates", &C::invoice_templates),
       field("settings", &C::settings), field("stock_movements", &C::stock_movements),
       field("doc_counters", &C::doc_counters), field("item_batches", &C::item_batches),
       field("schemes", &C::schemes), field("stock_transfers", &C::stock_transfers),
       field("van_dispatches", &C::van_dispatches), field("bom_lines", &C::bom_lines),
       field("bom_costing", &C::bom_costing), field("bom_operations", &C::bom_operations),
       field("production_orders", &C::production_orders), field("work_centers", &C::work_centers),
       field("job_work_orders", &C::job_work_orders), field("schedule_entries", &C::schedule_entries),
       field("work_center_capacities", &C::work_center_capacities)}};
  return s;
}

// One shape serves two lists of SyncStatus, waiting and waiting_on_server, so a name changed here
// changes in both.
const RecordSpec<BlockedRow>& BlockedRow::spec() {
  using R = BlockedRow;
  static const RecordSpec<R> s{"BlockedRow",
                               {field("table", &R::table), field("key", &R::key), field("reason", &R::reason),
                                field("blocked_at", &R::blocked_at)}};
  return s;
}

const RecordSpec<NumberClash>& NumberClash::spec() {
  using R = NumberClash;
  static const RecordSpec<R> s{"NumberClash",
                               {field("id", &R::id), field("doc_type", &R::doc_type),
                                field("invoice_number", &R::invoice_number), field("party_name", &R::party_name),
                                field("invoice_date", &R::invoice_date), field("grand_total", &R::grand_total)}};
  return s;
}

// A missing value takes two forms here: an empty string for release, an unset optional for
// address.
const RecordSpec<PcBehind>& PcBehind::spec() {
  using R = PcBehind;
  static const RecordSpec<R> s{"PcBehind",
                               {field("pc", &R::pc), field("release", &R::release), field("address", &R::address),
                                field("seen_at", &R::seen_at)}};
  return s;
}

// Laid out like BlockedRow, but the text and the time go under "note" and "kept_at".
const RecordSpec<KeptRow>& KeptRow::spec() {
  using R = KeptRow;
  static const RecordSpec<R> s{"KeptRow",
                               {field("table", &R::table), field("key", &R::key), field("note", &R::note),
                                field("kept_at", &R::kept_at)}};
  return s;
}

// pushed and pulled are whole SyncCounts with a spec of their own, so one result holds 29 counts
// for each direction.
const RecordSpec<SyncResult>& SyncResult::spec() {
  using R = SyncResult;
  static const RecordSpec<R> s{
      "SyncResult",
      {field("ok", &R::ok), field("message", &R::message), field("organization_id", &R::organization_id),
       field("pushed", &R::pushed), field("pulled", &R::pulled), field("cursor", &R::cursor)}};
  return s;
}

// The six lists give field() an empty vector as a third argument; the four optional texts give
// none.
const RecordSpec<SyncStatus>& SyncStatus::spec() {
  using R = SyncStatus;
  static const RecordSpec<R> s{
      "SyncStatus",
      {field("organization_id", &R::organization_id), field("cursor", &R::cursor), field("last_at", &R::last_at),
       field("waiting", &R::waiting, std::vector<BlockedRow>()),
       field("waiting_on_server", &R::waiting_on_server, std::vector<BlockedRow>()),
       field("number_clashes", &R::number_clashes, std::vector<NumberClash>()),
       field("pcs_behind", &R::pcs_behind, std::vector<PcBehind>()),
       field("came_back", &R::came_back, std::vector<std::string>()), field("this_pc", &R::this_pc),
       field("kept", &R::kept, std::vector<KeptRow>())}};
  return s;
}

}  // namespace ledgora
