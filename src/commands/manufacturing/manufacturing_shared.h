// What the manufacturing commands share: the shop checks with each module's
// refusal, the stock step of production and job work, BOM explosion and
// costing, reading a production order whole, the order's state steps, and
// calendar dates. Everything runs on the caller's connection, inside the
// caller's transaction, and takes no lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "records/db.h"
#include "records/manufacturing_records.h"

namespace ledgora::commands::mfg {

// The module whose refusal a failed shop check answers.
enum class Module { Bom, Production, JobWork, Scheduling };

// Passes when the business type (trimmed, lower-cased) is "manufacturing";
// anything else, a missing profile or a failed read is the module's refusal.
Result<void> require_manufacturing_shop(db::Connection& conn, Module module);

// "draft" or "in_progress": the states in which an order takes work.
inline bool is_open_order(const std::string& status) { return status == "draft" || status == "in_progress"; }

// The godown of an order: none when absent or empty.
std::optional<std::string> godown_of(const std::optional<std::string>& godown_id);

// The item's total stock moves by `change` (updated_at stamped, sync_id
// cleared) and one stock movement is written.
Result<void> record_stock_movement(db::Connection& conn, const std::string& item_id,
                                   const std::optional<std::string>& godown_id, double change, const char* reason,
                                   const std::string& ref_id, const std::string& note, const std::string& now);

// The godown's ledger sum with a godown, else the item's stock_qty (an
// unknown item fails with the no-row failure).
Result<double> component_available_qty(db::Connection& conn, const std::string& item_id,
                                        const std::optional<std::string>& godown_id);

// "Not enough \"name\" (available a, need b)", two decimals each.
AppError not_enough(const std::string& name, double available, double need);

// --- BOM explosion and costing ----------------------------------------------

struct BomRequirement {
  std::string component_item_id, component_name;
  double qty = 0;  // per unit of the exploded item
  int64_t sort_order = 0;
  double purchase_price = 0;
};

// Expansions (BOM lines visited) one explosion or roll-up may make before it
// is refused; a lattice of shared sub-assemblies grows with every level.
inline constexpr int64_t kExplosionBudget = 100000;

// The flat component list of one unit of the item; empty without live lines.
Result<std::vector<BomRequirement>> bom_requirements(db::Connection& conn, const std::string& item_id);

// The item's own rates, material cost, nested sub-assembly rates and total.
Result<BomCosting> bom_costing_for(db::Connection& conn, const std::string& item_id);

// --- Production orders ------------------------------------------------------

// The order's header (no lines or operations); an unknown id fails with the
// no-row failure.
Result<ProductionOrder> query_production_order_row(db::Connection& conn, const std::string& order_id);

// The order with its stored lines (or the BOM preview) and its operations.
Result<ProductionOrder> load_production_order(db::Connection& conn, ProductionOrder order);

// query_production_order_row, then load_production_order.
Result<ProductionOrder> read_production_order(db::Connection& conn, const std::string& order_id);

// A draft becomes in progress; the order is stamped in every case.
Result<void> mark_order_in_progress(db::Connection& conn, const std::string& order_id, const std::string& now);

// Sets materials_issued once every stored line is issued (none: no change).
Result<void> mark_materials_issued_when_complete(db::Connection& conn, const std::string& order_id,
                                                 const std::string& now);

// The output receipt of an open order whose materials are issued.
Result<void> receive_finished_goods(db::Connection& conn, const std::string& order_id,
                                    std::optional<double> qty_rejected, const std::optional<std::string>& qc_notes,
                                    const std::string& now);

// The material issue of the whole order; answers the material cost after it.
Result<double> issue_bom_materials(db::Connection& conn, const std::string& order_id, const std::string& now);

// The quantity of the component already issued to the order: 0 without a
// stored line; any other read failure is passed on.
Result<double> issued_qty(db::Connection& conn, const std::string& order_id, const std::string& component_id);

// --- Dates ------------------------------------------------------------------

using Day = std::chrono::sys_days;

// The text trimmed, as a Gregorian YYYY-MM-DD date; none otherwise.
std::optional<Day> parse_day(std::string_view text);

// parse_day, or "invalid date '{text}' (use YYYY-MM-DD)".
Result<Day> parse_ymd_date(const std::string& text);

// Both dates (start first), then "end date cannot be before start date".
Result<std::pair<Day, Day>> parse_ymd_range(const std::string& start, const std::string& end);

// YYYY-MM-DD; fails for a year outside 0000-9999.
Result<std::string> format_day(Day day);

}  // namespace ledgora::commands::mfg
