// Records of sync results: the per-table counts and the answer of a sync
// run (also the payload of "sync://push-finished").
// Field tables are in sync_records.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace ledgora {

// Rows pushed or pulled per synchronised table.
struct SyncCounts {
  int64_t parties = 0, items = 0, item_recipe_lines = 0, item_variants = 0, invoices = 0, payments = 0,
          business_profile = 0, users = 0, payment_modes = 0, item_units = 0, item_categories = 0, godowns = 0,
          printer_profiles = 0, invoice_templates = 0, settings = 0, stock_movements = 0, doc_counters = 0,
          item_batches = 0, schemes = 0, stock_transfers = 0, van_dispatches = 0, bom_lines = 0, bom_costing = 0,
          bom_operations = 0, production_orders = 0, work_centers = 0, job_work_orders = 0, schedule_entries = 0,
          work_center_capacities = 0;
  static const RecordSpec<SyncCounts>& spec();
};

// A received row that could not be applied and waits on this PC: its
// change-set key, its key, why in words (what it is, what is wrong, what to
// do), and since when.
struct BlockedRow {
  std::string table;
  std::string key;
  std::string reason;
  std::string blocked_at;
  static const RecordSpec<BlockedRow>& spec();
};

// A document that shares its number with another of its type (two PCs gave
// out one number): each such document, so the shopkeeper sees both.
struct NumberClash {
  std::string id;
  std::string doc_type;
  std::string invoice_number;
  std::optional<std::string> party_name;
  std::string invoice_date;
  double grand_total = 0;
  static const RecordSpec<NumberClash>& spec();
};

// A PC of the shop that runs a release too old to keep one set of books
// with this one: its short name (the first 8 letters of its peer name), the
// release it names (empty when it names none), its LAN address when a server
// PC refused it, and when it last tried to sync.
struct PcBehind {
  std::string pc;
  std::string release;
  std::optional<std::string> address;
  std::string seen_at;
  static const RecordSpec<PcBehind>& spec();
};

// A row deleted on this PC that came back because another PC still needs
// it: its change-set key, its key, what the shopkeeper is told (the row and
// the documents that name it), and when.
struct KeptRow {
  std::string table;
  std::string key;
  std::string note;
  std::string kept_at;
  static const RecordSpec<KeptRow>& spec();
};

struct SyncResult {
  bool ok = false;
  std::string message;
  std::string organization_id;  // possibly empty, never null
  SyncCounts pushed, pulled;
  std::string cursor;  // possibly empty, never null
  static const RecordSpec<SyncResult>& spec();
};

// What get_sync_status answers: each stored text, or null when never set.
struct SyncStatus {
  std::optional<std::string> organization_id, cursor, last_at;
  std::vector<BlockedRow> waiting;  // received changes this PC could not take in yet
  std::vector<BlockedRow> waiting_on_server;  // a client PC's changes its server PC set aside
  std::vector<NumberClash> number_clashes;  // documents that share a number, both kept
  std::vector<PcBehind> pcs_behind;  // PCs of the shop refused for their older release
  std::vector<std::string> came_back;  // rows deleted here by an older release that the shop gave back
  std::optional<std::string> this_pc;  // this PC's short name
  std::vector<KeptRow> kept;  // rows deleted here that came back: other PCs' documents name them
  static const RecordSpec<SyncStatus>& spec();
};

}  // namespace ledgora
