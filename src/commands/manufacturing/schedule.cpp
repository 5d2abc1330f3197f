// Commands of the production schedule: schedule entries and work-centre
// capacities, the suggestion that lays out the open orders' operations, and
// the day-by-day capacity load report.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/billing/billing_text.h"
#include "commands/manufacturing/manufacturing_commands.h"
#include "commands/manufacturing/manufacturing_shared.h"
#include "records/list_readers.h"
#include "records/queries_manufacturing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

using mfg::Module;

// Counts both end days. It bounds the report's grid, which holds one cell for each day and work
// centre.
constexpr int64_t kMaxReportDays = 62;
// Beyond this many days an entry would leave the four-digit years.
constexpr double kMaxEntryDays = 3'000'000;

// Used after a write to answer the entry as stored; a missing row becomes the not-found refusal.
Result<ScheduleEntry> schedule_entry_from_id(db::Connection& conn, const std::string& id) {
  return or_not_found(db::query_one_row(conn, sql::query_schedule_entry_by_id, {id},
                                        [](const db::Row& r) { return read_record<ScheduleEntry>(r); }),
                      "schedule entry not found");
}

// An empty id counts as no link, so the existence checks in save_schedule_entry are skipped for
// it.
bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

// One suggestion before it is stored. suggest fills it by position in braces, so the order of the
// fields matters: swapping two strings would still compile.
struct SuggestedEntry {
  std::string title;
  std::string order_id;
  std::optional<std::string> work_center_id;
  std::string start_date, end_date;
  // Minutes for the order's whole quantity, not for one unit.
  double planned_minutes = 0;
  std::string notes;
};

// Binds its values in the same order as save_schedule_entry, which uses the same insert statement.
// The operation id is left empty; only the order and the work centre are linked.
Result<ScheduleEntry> insert_suggested(db::Connection& conn, const SuggestedEntry& e, const std::string& now) {
  const std::string id = new_uuid_v4();
  LG_TRY(db::execute(conn, sql::insert_schedule_entry,
                     {id, e.title, e.order_id, e.work_center_id, std::nullopt, e.start_date, e.end_date,
                      e.planned_minutes, e.notes, now}));
  return schedule_entry_from_id(conn, id);
}

// Lays each open order's BOM operations end to end, starting on the order's own date. Orders are
// planned independently: neither other orders nor the existing load on a work centre shifts a
// date. Answers only the entries created in this run.
Result<std::vector<ScheduleEntry>> suggest(db::Connection& conn, const std::string& now) {
  using OpenOrder = std::tuple<std::string, std::string, std::string, double, std::string, std::string>;
  const std::vector<OpenOrder> orders = LG_TRY(db::query_all_rows(
      conn, sql::next_open_mo_row, {}, read_tuple<std::string, std::string, std::string, double, std::string,
                                                  std::string>));
  std::vector<ScheduleEntry> created;
  for (const OpenOrder& o : orders) {
    const std::string& order_id = std::get<0>(o);
    const std::string& number = std::get<1>(o);
    const double qty = std::get<3>(o);
    const std::string& order_date = std::get<4>(o);
    const std::string& item_name = std::get<5>(o);
    // One counted entry is enough to skip the order, so running the suggestion again does not plan
    // it twice.
    if (LG_TRY(db::query_one_row(conn, sql::query_order_schedule_entry_count, {order_id}, db::i64_0)) > 0) continue;
    const auto ops = LG_TRY(db::query_all_rows(conn, sql::next_suggest_bom_operation_row, {std::get<2>(o)},
                                               next_mo_bom_operation_row));
    // Without operations the order still gets a one-day entry of 0 minutes. The order date is
    // passed on as text, unparsed.
    if (ops.empty()) {
      created.push_back(LG_TRY(insert_suggested(
          conn,
          {number + " · " + item_name, order_id, std::nullopt, order_date, order_date, 0,
           "Suggested from open MO (no BOM ops)"},
          now)));
      continue;
    }
    // An order date that does not parse starts the plan on the current UTC date. The second
    // dereference relies on utc_date_today giving a YYYY-MM-DD date.
    auto parsed = mfg::parse_day(order_date);
    mfg::Day cursor = parsed ? *parsed : *mfg::parse_day(utc_date_today());
    const std::string notes = "Suggested from BOM · " + item_name + " × " + format_shortest_plain(qty);
    for (const auto& op : ops) {
      // Estimated minutes per unit times the order quantity. NaN and negatives count as 0, and the
      // operation still takes a day below.
      double minutes = std::get<3>(op) * qty;
      if (std::isnan(minutes) || minutes < 0) minutes = 0;
      const std::optional<std::string>& wc = std::get<4>(op);
      // Eight hours a day apply without a work centre, and also when the lookup of its hours
      // yields no value.
      double hours = 8;
      if (wc) hours = or_value(db::query_one_row(conn, sql::query_work_center_hours_per_day, {*wc}, db::f64_0), 8.0);
      // Whole days, rounded up: 1200 minutes at 8 hours is 1200 / 480 = 2.5, so 3 days. The
      // half-hour floor keeps zero or tiny hours from dividing by zero or stretching the result
      // without limit.
      double days = std::ceil(minutes / (std::max(hours, 0.5) * 60.0));
      if (!(days >= 1)) days = 1;
      // Must come before the cast below, since converting a double too large for int64_t is
      // undefined. The refusal ends the whole run, not just this order.
      if (days > kMaxEntryDays) return AppError::invalid("date out of range");
      // The end day is included, hence the minus one: 3 days from the 10th end on the 12th, and
      // the next operation starts on the 13th.
      const mfg::Day end = cursor + std::chrono::days(static_cast<int64_t>(days) - 1);
      SuggestedEntry e{number + " · " + std::get<1>(op), order_id, wc, LG_TRY(mfg::format_day(cursor)),
                       LG_TRY(mfg::format_day(end)), minutes, notes};
      created.push_back(LG_TRY(insert_suggested(conn, e, now)));
      cursor = end + std::chrono::days(1);
    }
  }
  return created;
}

}  // namespace

// Inserts or updates one entry. Title, minutes and dates are checked before a connection is taken;
// the linked rows are checked inside the transaction that writes.
Result<ScheduleEntry> save_schedule_entry(DbState& state, NewScheduleEntry entry) {
  const std::string title = trim_unicode(entry.title);
  if (title.empty()) return AppError::invalid("title is required");
  if (entry.planned_minutes < 0) return AppError::invalid("planned minutes cannot be negative");
  // Called only for its refusals; the parsed days are not used.
  LG_TRY(mfg::parse_ymd_range(entry.start_date, entry.end_date));
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<ScheduleEntry> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Scheduling));
    return db::in_transaction(conn, [&]() -> Result<ScheduleEntry> {
      if (given(entry.order_id) &&
          LG_TRY(db::query_one_row(conn, sql::query_schedule_order_count, {*entry.order_id}, db::i64_0)) == 0) {
        return AppError::invalid("linked production order not found");
      }
      if (given(entry.work_center_id) &&
          LG_TRY(db::query_one_row(conn, sql::query_schedule_work_center_count, {*entry.work_center_id},
                                   db::i64_0)) == 0) {
        return AppError::invalid("work center not found");
      }
      const std::string trimmed_id = entry.id ? trim_unicode(*entry.id) : std::string();
      // A given id that matches no row is not refused: it becomes the id of a new entry. Only a
      // blank or absent one gets a generated id.
      const std::string id = trimmed_id.empty() ? new_uuid_v4() : trimmed_id;
      const bool exists = LG_TRY(db::query_optional_row(conn, sql::query_schedule_entry_id, {id}, db::text0)).has_value();
      // Both statements receive the same value list, so their parameters must keep the same
      // numbering.
      LG_TRY(db::execute(conn, exists ? sql::update_schedule_entry : sql::insert_schedule_entry,
                         {id, title, entry.order_id, entry.work_center_id, entry.operation_id, entry.start_date,
                          entry.end_date, entry.planned_minutes, entry.notes, now}));
      return schedule_entry_from_id(conn, id);
    });
  });
}

Result<void> delete_schedule_entry(DbState& state, std::string id) {
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Scheduling));
    // The number of changed rows tells whether the entry was there; zero becomes the not-found
    // refusal.
    if (LG_TRY(db::execute(conn, sql::soft_delete_schedule_entry, {id, now})) == 0) {
      return AppError::not_found("schedule entry not found");
    }
    return {};
  });
}

Result<std::vector<ScheduleEntry>> list_schedule_entries(DbState& state, std::optional<std::string> from_date,
                                                         std::optional<std::string> to_date) {
  // A missing or blank bound opens that side of the range. Other text is only trimmed, not parsed;
  // dates in YYYY-MM-DD form sort as text in calendar order.
  auto bound = [](const std::optional<std::string>& text, const char* fallback) {
    const std::string t = text ? trim_unicode(*text) : std::string();
    return t.empty() ? std::string(fallback) : t;
  };
  const std::string from = bound(from_date, "1970-01-01"), to = bound(to_date, "9999-12-31");
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<ScheduleEntry>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Scheduling));
    return db::query_all_rows(conn, sql::next_schedule_entry_row, {from, to},
                              [](const db::Row& r) { return read_record<ScheduleEntry>(r); });
  });
}

Result<WorkCenterCapacity> save_work_center_capacity(DbState& state, std::string work_center_id,
                                                     double hours_per_day) {
  // The negated form refuses NaN too. Zero is refused, 24 is accepted.
  if (!(hours_per_day > 0 && hours_per_day <= 24)) return AppError::invalid("hours per day must be between 0 and 24");
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<WorkCenterCapacity> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Scheduling));
    // Does two jobs: it proves that the work centre exists before the upsert, and supplies the
    // name for the answer.
    const std::string name = LG_TRY(or_not_found(
        db::query_one_row(conn, sql::query_capacity_work_center_name, {work_center_id}, db::text0),
        "work center not found"));
    LG_TRY(db::execute(conn, sql::upsert_work_center_capacity, {work_center_id, hours_per_day, now}));
    return WorkCenterCapacity{work_center_id, name, hours_per_day};
  });
}

Result<std::vector<WorkCenterCapacity>> list_work_center_capacities(DbState& state) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<WorkCenterCapacity>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Scheduling));
    // The same query feeds capacity_load_report, so list and report work from the same centres and
    // hours.
    return db::query_all_rows(conn, sql::next_capacity_row_for_report, {}, next_capacity_row);
  });
}

Result<std::vector<ScheduleEntry>> suggest_schedule_from_open_mos(DbState& state) {
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<ScheduleEntry>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Scheduling));
    // All suggestions share one transaction, so an error on a late order also fails the entries
    // made for earlier ones.
    return db::in_transaction(conn, [&] { return suggest(conn, now); });
  });
}

// Builds a full grid of days and work centres, adds each entry's daily share into it, then writes
// one row per cell. Days without work appear as well, with 0 planned minutes.
Result<std::vector<CapacityLoadRow>> capacity_load_report(DbState& state, std::string from_date, std::string to_date) {
  const std::pair<mfg::Day, mfg::Day> range = LG_TRY(mfg::parse_ymd_range(from_date, to_date));
  const mfg::Day first = range.first, last = range.second;
  // Days between the two dates, one less than the days covered. 1 January to 3 March 2023 covers
  // 62 days, so span is 61 and passes; one day more is refused.
  const int64_t span = (last - first).count();
  if (span >= kMaxReportDays) return AppError::invalid("capacity report range cannot exceed 62 days");
  // The parsed dates, written canonically, are what the stored dates compare with.
  const std::string from = LG_TRY(mfg::format_day(first)), to = LG_TRY(mfg::format_day(last));
  std::vector<std::string> day_texts;
  for (int64_t d = 0; d <= span; ++d) day_texts.push_back(LG_TRY(mfg::format_day(first + std::chrono::days(d))));
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<CapacityLoadRow>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Scheduling));
    const std::vector<WorkCenterCapacity> centres =
        LG_TRY(db::query_all_rows(conn, sql::next_capacity_row_for_report, {}, next_capacity_row));
    // Without work centres the grid would have no cells, so the entries are not read at all.
    if (centres.empty()) return std::vector<CapacityLoadRow>{};
    std::unordered_map<std::string, size_t> centre_index;
    for (size_t c = 0; c < centres.size(); ++c) centre_index.emplace(centres[c].work_center_id, c);
    const size_t days = day_texts.size();
    // Stored day by day: the cell is day * centres + centre. With 3 centres, day 2 and centre 1
    // (both from 0) give index 7. The fill and the read-out below must use the same formula.
    std::vector<double> planned(days * centres.size(), 0.0);
    // Each entry spreads its minutes evenly over its days; the cells add the
    // entries in query order. Rows are read straight into the cells.
    struct Load {
      size_t centre = 0;
      mfg::Day start, end;
      double minutes = 0;
    };
    const auto loads = LG_TRY(db::query_all_rows(
        conn, sql::next_schedule_load_entry_row, {from, to}, [&](const db::Row& r) -> Result<std::optional<Load>> {
          auto row = LG_TRY(next_schedule_load_row(r));
          auto c = centre_index.find(std::get<0>(row));
          // An entry whose work centre is not in the list has no column; it is left out without
          // failing the report.
          if (c == centre_index.end()) return std::optional<Load>();
          auto s = mfg::parse_day(std::get<1>(row));
          auto e = mfg::parse_day(std::get<2>(row));
          // Dates that do not parse, or that run backwards, drop the entry. This also keeps the
          // day count in the division below at 1 or more.
          if (!s || !e || *e < *s) return std::optional<Load>();
          return std::optional<Load>(Load{c->second, *s, *e, std::get<3>(row)});
        }));
    for (const std::optional<Load>& load : loads) {
      if (!load) continue;
      // Divides by the entry's full length, before clipping to the report. 600 minutes over 5 days
      // are 120 a day; if only 2 of those days fall in the range, the report shows 240 and not
      // 600.
      const double share = load->minutes / static_cast<double>((load->end - load->start).count() + 1);
      // Clipping keeps the index inside the grid. An entry wholly outside the range gives lo after
      // hi, and the loop does not run.
      const mfg::Day lo = std::max(load->start, first), hi = std::min(load->end, last);
      for (mfg::Day d = lo; d <= hi; d += std::chrono::days(1)) {
        planned[static_cast<size_t>((d - first).count()) * centres.size() + load->centre] += share;
      }
    }
    std::vector<CapacityLoadRow> rows;
    rows.reserve(planned.size());
    // Rows come out by date, and within a date in the order of the capacity query.
    for (size_t d = 0; d < days; ++d) {
      for (size_t c = 0; c < centres.size(); ++c) {
        CapacityLoadRow row;
        row.date = day_texts[d];
        row.work_center_id = centres[c].work_center_id;
        row.work_center_name = centres[c].work_center_name;
        row.available_minutes = centres[c].hours_per_day * 60.0;
        row.planned_minutes = planned[d * centres.size() + c];
        // At 8 hours, 480 minutes are available: 600 planned gives 120 overload, while 300 planned
        // gives 0 and not -180.
        const double over = row.planned_minutes - row.available_minutes;
        row.overload_minutes = over > 0 ? over : 0.0;
        rows.push_back(std::move(row));
      }
    }
    return rows;
  });
}

}  // namespace ledgora::commands
