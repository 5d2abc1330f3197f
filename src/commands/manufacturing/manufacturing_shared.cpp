/*
 * Explodes bills of materials, rolls up their cost, moves stock for production orders and reads
 * and writes calendar dates for the manufacturing commands. explode_bom and nested_rates walk a
 * BOM in the same depth-first way, with the same cycle check and line budget: the first gathers
 * the parts to draw from stock, the second the labour and overhead of sub-assemblies, and
 * bom_costing_for adds both up. An order must go through the issue of its materials before
 * receive_finished_goods accepts it. Lasting state is in the database, and no function here opens
 * a transaction, so a caller whose writes must stand or fall together has to supply one.
 */
#include "commands/manufacturing/manufacturing_shared.h"

#include <cstdio>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "base/uuid.h"
#include "commands/billing/billing_text.h"
#include "domain/godown_stock.h"
#include "domain/item_stock.h"
#include "domain/money.h"
#include "records/list_readers.h"
#include "records/queries_manufacturing.h"
#include "records/rows.h"

namespace ledgora::commands::mfg {

namespace {

constexpr const char* kCircular = "circular BOM detected — a component cannot include itself";

// Scheduling leaves the switch and shares the final return, which also covers a value outside the
// enum. Without a default label, the compiler can warn when a new module has no case.
const char* refusal(Module module) {
  switch (module) {
    case Module::Bom:
      return "BOM is only available for manufacturing shops";
    case Module::Production:
      return "Production orders are only available for manufacturing shops";
    case Module::JobWork:
      return "Job work is only available for manufacturing shops";
    case Module::Scheduling:
      break;
  }
  return "Scheduling is only available for manufacturing shops";
}

AppError budget_exceeded() {
  return AppError::invalid("BOM is too large to explode (more than " + std::to_string(kExplosionBudget) +
                           " lines to expand)");
}

// ((scrap / 100) + 1) x qty x m, in that order.
double effective_qty(double qty, double scrap_pct, double multiplier) {
  // Scrap is added on top of the quantity: 0.4 with 5% scrap under a multiplier of 2 gives 1.05 x
  // 0.4 x 2 = 0.84. Both walks call this, so quantities and rates scale alike. Regrouping the
  // factors can change the last digits of the result.
  return ((scrap_pct / 100.0) + 1.0) * qty * multiplier;
}

struct ExplodeLine {
  std::string component_id, name;
  double qty = 0, scrap_pct = 0;
  int64_t sort_order = 0;
  double purchase_price = 0;
  std::string kind;
};

Result<std::vector<ExplodeLine>> explode_lines(db::Connection& conn, const std::string& item_id) {
  return db::query_all_rows(conn, sql::next_bom_costing_component_row, {item_id},
                            [](const db::Row& r) -> Result<ExplodeLine> {
                              // Columns are read by position, so the query's select list must keep
                              // this order. The extra parentheses stop the commas between the
                              // template arguments from splitting the macro's argument.
                              auto t = LG_TRY((read_tuple<std::string, std::string, double, double, int64_t,
                                                          double, std::string>(r)));
                              return ExplodeLine{std::get<0>(t), std::get<1>(t), std::get<2>(t), std::get<3>(t),
                                                 std::get<4>(t), std::get<5>(t), std::get<6>(t)};
                            });
}

// Zero means that the component has no BOM of its own. explode_bom then keeps a semi-finished item
// as a plain requirement, and nested_rates passes over it.
Result<int64_t> live_line_count(db::Connection& conn, const std::string& item_id) {
  return db::query_one_row(conn, sql::query_bom_line_count_for_costing, {item_id}, db::i64_0);
}

// A requirement list with an index by component, so that adding is constant
// time however wide the BOM is.
struct RequirementList {
  std::vector<BomRequirement> rows;
  std::unordered_map<std::string, size_t> index;

  // Only the quantity is summed; name, sort order and price stay those of the first entry. Lines
  // of 2 and 3 for one part become a single row of 5 in the first one's place.
  void add(BomRequirement r) {
    auto it = index.find(r.component_item_id);
    if (it != index.end()) {
      rows[it->second].qty += r.qty;
      return;
    }
    // Done before the push, while the size still equals the position of the new row and the id has
    // not been moved out of r.
    index.emplace(r.component_item_id, rows.size());
    rows.push_back(std::move(r));
  }
};

// One item in the course of being expanded. The multiplier is how much of it one unit of the top
// item needs, scrap on the levels above included. The next index lets a parent carry on where it
// stopped once its sub-assembly is finished.
struct ExplodeFrame {
  std::string item_id;
  double multiplier = 1;
  std::vector<ExplodeLine> lines;
  size_t next = 0;
  RequirementList list;
};

// The items being exploded, from the top down: a chain, so that a
// sub-assembly under two parents is no cycle. A set beside the stack keeps
// the check constant time however deep the chain.
class Path {
 public:
  bool contains(const std::string& item_id) const { return items_.count(item_id) > 0; }
  void push(const std::string& item_id) { items_.insert(item_id); }
  // One erase is enough, since the walks call contains before push and so hold an id at most once.
  void pop(const std::string& item_id) { items_.erase(item_id); }

 private:
  std::unordered_set<std::string> items_;
};

// The explosion under multiplier 1, depth first with an explicit stack. Each
// sub-assembly's list is built whole and then folded into its parent's, in
// the same order of additions as a recursive walk.
Result<std::vector<BomRequirement>> explode_bom(db::Connection& conn, const std::string& top_item) {
  std::vector<ExplodeFrame> stack;
  Path path;
  // Counts lines over the whole walk, so a sub-assembly used under two parents spends its lines
  // twice.
  int64_t visited = 0;
  // Looks for a cycle before reading any lines, and adds the item to the path and the stack
  // together. If A contains B and B contains A, the second A is refused here. A failed read leaves
  // the path marked, which does not matter because the walk ends with it.
  auto open = [&](const std::string& item_id, double multiplier) -> Result<void> {
    if (path.contains(item_id)) return AppError::invalid(kCircular);
    path.push(item_id);
    ExplodeFrame f;
    f.item_id = item_id;
    f.multiplier = multiplier;
    f.lines = LG_TRY(explode_lines(conn, item_id));
    stack.push_back(std::move(f));
    return {};
  };
  LG_TRY(open(top_item, 1.0));
  for (;;) {
    ExplodeFrame& f = stack.back();
    if (f.next == f.lines.size()) {
      // The rows are moved out, and the id used for the path, before pop_back destroys the frame
      // that f refers to.
      std::vector<BomRequirement> done = std::move(f.list.rows);
      path.pop(f.item_id);
      stack.pop_back();
      // A top item without lines ends here on the first pass, with an empty list.
      if (stack.empty()) return done;
      // The quantities already include every multiplier above them, so they are added to the
      // parent unscaled.
      for (BomRequirement& r : done) stack.back().list.add(std::move(r));
      continue;
    }
    const ExplodeLine& line = f.lines[f.next++];
    // Exactly kExplosionBudget lines still pass; the next one is refused.
    if (++visited > kExplosionBudget) return budget_exceeded();
    // Only a semi-finished component can be exploded further, so only its
    // lines are counted.
    const bool explode = line.kind == "semi" && LG_TRY(live_line_count(conn, line.component_id)) > 0;
    const double e = effective_qty(line.qty, line.scrap_pct, f.multiplier);
    if (explode) {
      const std::string component = line.component_id;  // `f` moves when the stack grows
      LG_TRY(open(component, e));
      continue;
    }
    // The quantity stored is for one unit of the top item, scrap included. Callers multiply it by
    // the planned quantity.
    f.list.add({line.component_id, line.name, e, line.sort_order, line.purchase_price});
  }
}

Result<std::pair<double, double>> own_rates(db::Connection& conn, const std::string& item_id) {
  // An item without a costing row counts as having no labour or overhead, so a missing row is no
  // error.
  double labour = LG_TRY(no_row_or(db::query_one_row(conn, sql::query_bom_labour_per_unit, {item_id}, db::f64_0), 0.0));
  double overhead =
      LG_TRY(no_row_or(db::query_one_row(conn, sql::query_bom_overhead_per_unit, {item_id}, db::f64_0), 0.0));
  // Written as a negated comparison so that NaN becomes zero along with negative rates.
  if (!(labour > 0)) labour = 0;
  if (!(overhead > 0)) overhead = 0;
  return std::pair<double, double>(labour, overhead);
}

struct RateLine {
  std::string component_id;
  double qty = 0, scrap_pct = 0;
  std::string kind;
};

// The pending fields keep the quantity and own rates of the sub-assembly whose frame lies above
// this one, until that frame closes. One set is enough, because a frame has one child open at a
// time.
struct RateFrame {
  std::string item_id;
  double multiplier = 1;
  std::vector<RateLine> lines;
  size_t next = 0;
  double labour = 0, overhead = 0;
  double pending_e = 0, pending_l = 0, pending_o = 0;  // the sub-assembly being rolled up
};

// The labour and overhead of every sub-assembly exploded on the way down.
Result<std::pair<double, double>> nested_rates(db::Connection& conn, const std::string& top_item) {
  std::vector<RateFrame> stack;
  Path path;
  int64_t visited = 0;
  auto open = [&](const std::string& item_id, double multiplier) -> Result<void> {
    if (path.contains(item_id)) return AppError::invalid(kCircular);
    path.push(item_id);
    RateFrame f;
    f.item_id = item_id;
    f.multiplier = multiplier;
    f.lines = LG_TRY(db::query_all_rows(conn, sql::next_bom_explode_row, {item_id},
                                        [](const db::Row& r) -> Result<RateLine> {
                                          auto t = LG_TRY((read_tuple<std::string, double, double, std::string>(r)));
                                          return RateLine{std::get<0>(t), std::get<1>(t), std::get<2>(t),
                                                          std::get<3>(t)};
                                        }));
    stack.push_back(std::move(f));
    return {};
  };
  LG_TRY(open(top_item, 1.0));
  for (;;) {
    RateFrame& f = stack.back();
    if (f.next == f.lines.size()) {
      // Copied out because the frame is gone after pop_back.
      const double sub_l = f.labour, sub_o = f.overhead;
      path.pop(f.item_id);
      stack.pop_back();
      if (stack.empty()) return std::pair<double, double>(sub_l, sub_o);
      RateFrame& parent = stack.back();
      // Adds the sub-assembly's own rate times its quantity, then what was gathered below it. That
      // second part is already scaled, as the child's multiplier contained the parent's. For 2
      // panels at 40 labour with nothing nested, this adds 2 x 40 + 0 = 80.
      parent.labour = (parent.labour + parent.pending_e * parent.pending_l) + sub_l;
      parent.overhead = (parent.overhead + parent.pending_e * parent.pending_o) + sub_o;
      continue;
    }
    const RateLine& line = f.lines[f.next++];
    if (++visited > kExplosionBudget) return budget_exceeded();
    // The kind is tested first, so the count query runs only for semi-finished lines. Other lines
    // carry no labour or overhead into this sum.
    if (line.kind != "semi" || LG_TRY(live_line_count(conn, line.component_id)) == 0) continue;
    auto [l, o] = LG_TRY(own_rates(conn, line.component_id));
    // The pending values are set before open, because pushing a frame can move the stack and leave
    // f and line referring to freed memory.
    f.pending_e = effective_qty(line.qty, line.scrap_pct, f.multiplier);
    f.pending_l = l;
    f.pending_o = o;
    const std::string component = line.component_id;
    LG_TRY(open(component, f.pending_e));
  }
}

}  // namespace

// A failed lookup gives the same refusal as another business type, so a caller sees the module's
// message and not the database error.
Result<void> require_manufacturing_shop(db::Connection& conn, Module module) {
  auto type = db::query_one_row(conn, sql::query_mfg_business_type, {}, db::text0);
  if (!type.ok() || type.value() != "manufacturing") return AppError::invalid(refusal(module));
  return {};
}

// Turns an empty id into no id, so that stock is not booked against a godown with a blank key.
std::optional<std::string> godown_of(const std::optional<std::string>& godown_id) {
  if (godown_id && !godown_id->empty()) return godown_id;
  return std::nullopt;
}

// Applies one signed change to both the item's stock figure and the movement history, so the two
// stay equal. Issuing passes a negative change and receiving a positive one.
Result<void> record_stock_movement(db::Connection& conn, const std::string& item_id,
                                   const std::optional<std::string>& godown_id, double change, const char* reason,
                                   const std::string& ref_id, const std::string& note, const std::string& now) {
  LG_TRY(add_to_item_stock(conn, item_id, change));
  LG_TRY(db::execute(conn, sql::insert_mfg_stock_movement,
                     {new_uuid_v4(), item_id, godown_id, change, reason, ref_id, note, now}));
  return {};
}

// With a godown given, only the stock in that godown counts, even if the item has more elsewhere;
// without one, the item's overall stock is used.
Result<double> component_available_qty(db::Connection& conn, const std::string& item_id,
                                        const std::optional<std::string>& godown_id) {
  if (godown_id && !godown_id->empty()) return godown_item_stock(conn, *godown_id, item_id);
  return db::query_one_row(conn, sql::query_production_item_stock, {item_id}, db::f64_0);
}

AppError not_enough(const std::string& name, double available, double need) {
  return AppError::invalid("Not enough \"" + name + "\" (available " + format_amount_2dp(available) + ", need " +
                           format_amount_2dp(need) + ")");
}

Result<std::vector<BomRequirement>> bom_requirements(db::Connection& conn, const std::string& item_id) {
  return explode_bom(conn, item_id);
}

// Material is priced on the exploded parts, so a sub-assembly with a BOM adds its parts and rates,
// not its own purchase price. A panel of 1.02 sheets at 450 and 0.42 kg at 180 has 534.60 of
// material; with labour 40 and overhead 15, its standard cost is 589.60.
Result<BomCosting> bom_costing_for(db::Connection& conn, const std::string& item_id) {
  auto [labour, overhead] = LG_TRY(own_rates(conn, item_id));
  const std::vector<BomRequirement> reqs = LG_TRY(explode_bom(conn, item_id));
  double material = 0;
  for (const BomRequirement& r : reqs) material += r.qty * r.purchase_price;
  auto [nested_l, nested_o] = LG_TRY(nested_rates(conn, item_id));
  BomCosting c;
  c.finished_item_id = item_id;
  c.labour_per_unit = labour;
  c.overhead_per_unit = overhead;
  c.material_per_unit = material;
  c.nested_labour_per_unit = nested_l;
  c.nested_overhead_per_unit = nested_o;
  // The terms are added one at a time in a fixed order, since floating-point sums can differ in
  // the last digits when regrouped.
  c.standard_per_unit = labour + material;
  c.standard_per_unit += overhead;
  c.standard_per_unit += nested_l;
  c.standard_per_unit += nested_o;
  return c;
}

Result<ProductionOrder> query_production_order_row(db::Connection& conn, const std::string& order_id) {
  return db::query_one_row(conn, sql::query_production_order_row, {order_id}, next_production_order_row);
}

Result<ProductionOrder> load_production_order(db::Connection& conn, ProductionOrder order) {
  const int64_t stored = LG_TRY(db::query_one_row(conn, sql::query_production_line_count, {order.id}, db::i64_0));
  // An open order without stored lines shows what the BOM asks for now, so later BOM edits show up
  // in it. A completed or cancelled order shows stored lines only, which may be none.
  if (stored == 0 && order.status != "completed" && order.status != "cancelled") {
    order.lines.clear();
    for (const BomRequirement& r : LG_TRY(bom_requirements(conn, order.finished_item_id))) {
      ProductionOrderLine line;
      line.component_item_id = r.component_item_id;
      line.component_name = r.component_name;
      line.qty_per_unit = r.qty;
      // With 2.04 per unit and 10 planned, the line asks for 20.4. These lines exist in the
      // returned order only and are not saved.
      line.qty_required = r.qty * order.qty_planned;
      order.lines.push_back(std::move(line));
    }
  } else {
    order.lines = LG_TRY(db::query_all_rows(conn, sql::next_production_line_row, {order.id}, [](const db::Row& r) {
      return read_record<ProductionOrderLine>(r);
    }));
  }
  // Operations come from the stored rows in both cases, even when the lines were worked out from
  // the BOM.
  order.operations =
      LG_TRY(db::query_all_rows(conn, sql::next_production_order_operation_row, {order.id},
                                next_production_operation_row));
  return order;
}

Result<ProductionOrder> read_production_order(db::Connection& conn, const std::string& order_id) {
  ProductionOrder order = LG_TRY(query_production_order_row(conn, order_id));
  return load_production_order(conn, std::move(order));
}

Result<void> mark_order_in_progress(db::Connection& conn, const std::string& order_id, const std::string& now) {
  LG_TRY(db::execute(conn, sql::mark_production_order_in_progress, {order_id, now}));
  return {};
}

Result<void> mark_materials_issued_when_complete(db::Connection& conn, const std::string& order_id,
                                                 const std::string& now) {
  auto [pending, all] =
      LG_TRY(db::query_one_row(conn, sql::query_production_lines_pending, {order_id}, production_lines_pending_from_row));
  // The test on the total matters because an order with no lines has nothing pending either, and
  // would otherwise be marked as issued.
  if (all > 0 && pending == 0) LG_TRY(db::execute(conn, sql::mark_production_materials_issued, {order_id, now}));
  return {};
}

// A component that has no stored line yet counts as zero issued.
Result<double> issued_qty(db::Connection& conn, const std::string& order_id, const std::string& component_id) {
  return no_row_or(db::query_one_row(conn, sql::query_issue_component_issued_qty, {order_id, component_id}, db::f64_0),
                   0.0);
}

// Draws whatever the order still lacks from stock and returns its total material cost. Stock is
// checked and moved line by line, so a shortage on a later part returns an error after earlier
// parts were booked; the caller's transaction has to undo those.
Result<double> issue_bom_materials(db::Connection& conn, const std::string& order_id, const std::string& now) {
  const ProductionOrder order = LG_TRY(query_production_order_row(conn, order_id));
  if (order.status != "draft" && order.status != "in_progress") {
    return AppError::invalid("only draft or in-progress orders can issue materials");
  }
  // A repeated call returns the stored cost and moves nothing, so materials are not taken twice.
  if (order.materials_issued) return order.material_cost;
  const std::vector<BomRequirement> reqs = LG_TRY(bom_requirements(conn, order.finished_item_id));
  // Without this, the order would be marked as issued with no stock taken, and its output could
  // then be received.
  if (reqs.empty()) return AppError::invalid("BOM is empty — cannot issue materials");
  const std::optional<std::string> godown = godown_of(order.godown_id);
  const std::string note = "MO " + order.order_number;
  // Starts from the cost already on the order, because only the quantity still missing is priced
  // below.
  double cost = order.material_cost;
  // Without stored lines (no scan yet) nothing is issued and every line is new.
  const bool has_lines =
      LG_TRY(db::query_one_row(conn, sql::query_production_line_count, {order.id}, db::i64_0)) > 0;
  for (const BomRequirement& r : reqs) {
    const double need = r.qty * order.qty_planned;
    if (!(need > 0)) continue;
    double issued = 0;
    if (has_lines) issued = LG_TRY(issued_qty(conn, order.id, r.component_item_id));
    // If 20.4 are needed and scans have issued 5, the rest is 15.4. A part issued beyond its need
    // gives a negative rest, which is set to zero and skipped, so nothing goes back into stock.
    double rest = need - issued;
    if (rest < 0) rest = 0;
    if (!(rest > money::kQuantityTolerance)) continue;
    // The explosion merges equal components into one row, so this single check covers the order's
    // whole remaining demand for the part.
    const double available = LG_TRY(component_available_qty(conn, r.component_item_id, godown));
    if (rest > available + money::kQuantityTolerance) return not_enough(r.component_name, available, rest);
    cost += r.purchase_price * rest;
    LG_TRY(record_stock_movement(conn, r.component_item_id, godown, -rest, "production_issue", order.id, note, now));
    int64_t changed = 0;
    if (has_lines) {
      changed =
          LG_TRY(db::execute(conn, sql::update_production_line_issued, {order.id, r.component_item_id, need, r.qty}));
    }
    // No row changed means that the order has no line for this component: either no lines are
    // stored at all, or the BOM gained the part after the first scan. The new line carries the
    // full need, not just the rest.
    if (changed == 0) {
      LG_TRY(db::execute(conn, sql::insert_production_line,
                         {new_uuid_v4(), order.id, r.component_item_id, r.qty, need, r.sort_order, need}));
    }
  }
  LG_TRY(db::execute(conn, sql::update_production_order_issued, {order.id, now, cost}));
  LG_TRY(mark_order_in_progress(conn, order.id, now));
  return cost;
}

Result<void> receive_finished_goods(db::Connection& conn, const std::string& order_id,
                                    std::optional<double> qty_rejected, const std::optional<std::string>& qc_notes,
                                    const std::string& now) {
  const ProductionOrder order = LG_TRY(query_production_order_row(conn, order_id));
  if (order.status != "draft" && order.status != "in_progress") {
    return AppError::invalid("only draft or in-progress orders can receive output");
  }
  if (!order.materials_issued) return AppError::invalid("issue materials before receiving finished goods");
  // A missing, negative or NaN quantity counts as nothing rejected.
  const double rejected = qty_rejected && *qty_rejected > 0 ? *qty_rejected : 0.0;
  if (rejected > order.qty_planned + money::kQuantityTolerance) {
    return AppError::invalid("rejected qty cannot exceed planned qty");
  }
  // With 10 planned and 2 rejected, 8 are received. A rejected quantity may exceed the plan by the
  // tolerance, and the clamp below keeps that from becoming a small negative receipt.
  double good = order.qty_planned - rejected;
  if (good < 0) good = 0;
  // When the whole batch is rejected, no stock movement is written, but the operations and the
  // order are still updated.
  if (good > 0) {
    LG_TRY(record_stock_movement(conn, order.finished_item_id, godown_of(order.godown_id), good,
                                 "production_receipt", order.id, "MO " + order.order_number, now));
  }
  LG_TRY(db::execute(conn, sql::complete_open_production_operations, {order.id, now}));
  LG_TRY(db::execute(conn, sql::update_production_order_received, {order.id, good, rejected, qc_notes, now}));
  return {};
}

// Checks the shape, then the digits, then the calendar: 2024-02-29 is accepted and 2023-02-29 is
// not. Surrounding blanks are trimmed first.
std::optional<Day> parse_day(std::string_view raw) {
  const std::string text = trim_unicode(raw);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Must come before the conversions, since std::stoi throws on text without a number and would
  // let signs and spaces through.
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  const int y = std::stoi(text.substr(0, 4));
  const unsigned m = static_cast<unsigned>(std::stoi(text.substr(5, 2)));
  const unsigned d = static_cast<unsigned>(std::stoi(text.substr(8, 2)));
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  if (!ymd.ok()) return std::nullopt;
  return Day(ymd);
}

Result<Day> parse_ymd_date(const std::string& text) {
  auto day = parse_day(text);
  if (!day) return AppError::invalid("invalid date '" + text + "' (use YYYY-MM-DD)");
  return *day;
}

Result<std::pair<Day, Day>> parse_ymd_range(const std::string& start, const std::string& end) {
  const Day s = LG_TRY(parse_ymd_date(start));
  const Day e = LG_TRY(parse_ymd_date(end));
  // Equal dates pass, giving a range of one day.
  if (e < s) return AppError::invalid("end date cannot be before start date");
  return std::pair<Day, Day>(s, e);
}

Result<std::string> format_day(Day day) {
  const std::chrono::year_month_day ymd{day};
  const int y = static_cast<int>(ymd.year());
  // Day arithmetic can leave the four-digit years. Keeping to 0 to 9999 means the text is ten
  // characters long, fits the buffer and can be read back by parse_day.
  if (y < 0 || y > 9999) return AppError::invalid("date out of range");
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return std::string(buf);
}

}  // namespace ledgora::commands::mfg
