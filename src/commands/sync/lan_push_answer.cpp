/*
 * Builds the JSON answer a server PC gives once a client's push has been applied. The push handler
 * passes one answer object along: it starts with counts made from the change set and the blocked
 * rows, is then corrected for deletions that were not taken, and last gains the client's waiting
 * rows. The counting works on values in memory, while the waiting rows and the series check query
 * the caller's connection and so see what the apply left there. The pull handler adds waiting rows
 * to its own answer the same way.
 */
#include "commands/sync/lan_push_answer.h"

#include <map>
#include <set>
#include <string>

#include "records/queries_pc_identity.h"
#include "records/sync_rules.h"
#include "records/record.h"

namespace ledgora::commands {

// Matches by table and key because `waiting` can also hold rows of earlier pushes, which must not
// lower this push's counts. Five invoices received, two of them waiting, give 3 accepted and 2
// rejected.
InJson lan_push_answer(const InJson& changes, const SyncCounts& received, const std::vector<BlockedRow>& waiting) {
  std::map<std::string, std::set<std::string>, std::less<>> waiting_keys;  // by change-set key
  for (const BlockedRow& row : waiting) waiting_keys[row.table].insert(row.key);
  // The rows of this push, per table, that are now waiting.
  std::map<std::string, int64_t, std::less<>> set_aside;
  int64_t rejected = 0;
  if (changes.is_object()) {
    for (const sql::SyncTable& table : sql::sync_tables) {
      auto keys = waiting_keys.find(table.key);
      auto rows = changes.find(table.key);
      if (keys == waiting_keys.end() || rows == changes.end() || !rows->is_array()) continue;
      int64_t n = 0;
      for (const InJson& row : *rows) {
        if (!row.is_object()) continue;
        auto key = row.find(table.key_column);
        if (key != row.end() && key->is_string() && keys->second.count(key->get_ref<const std::string&>())) ++n;
      }
      set_aside[std::string(table.key)] = n;
      // Summed over every synced table, so it can exceed what the four `accepted` counts lost.
      rejected += n;
    }
  }
  auto taken = [&](const char* table, int64_t count) {
    auto it = set_aside.find(table);
    return std::max<int64_t>(0, count - (it == set_aside.end() ? 0 : it->second));
  };
  return InJson{{"ok", true},
                {"accepted",
                 {{"parties", taken("parties", received.parties)},
                  {"items", taken("items", received.items)},
                  {"invoices", taken("invoices", received.invoices)},
                  {"payments", taken("payments", received.payments)}}},
                {"rejected", rejected}};
}

// Needs the counts of lan_push_answer in place. A table outside `accepted` is passed over, a count
// stops at 0, and `rejected` stays as it was.
void discount_kept_deletions(InJson& answer, const std::vector<std::pair<std::string, std::string>>& kept) {
  auto accepted = answer.find("accepted");
  if (accepted == answer.end() || !accepted->is_object()) return;
  for (const auto& [table, key] : kept) {
    auto count = accepted->find(table);
    if (count != accepted->end() && count->is_number_integer() && count->get<int64_t>() > 0) {
      *count = count->get<int64_t>() - 1;
    }
  }
}

Result<void> add_rows_waiting_for(db::Connection& conn, const std::string& origin, InJson& answer) {
  auto rows = LG_TRY(db::query_all_rows(conn, sql::query_blocked_rows_of_origin, {origin},
                                        [](const db::Row& r) { return read_record<BlockedRow>(r); }));
  InJson list = InJson::array();
  for (const BlockedRow& r : rows) {
    if (list.size() == kMaxWaitingListed) break;
    list.push_back({{"table", r.table}, {"key", r.key}, {"reason", r.reason}, {"blocked_at", r.blocked_at}});
  }
  answer["waiting"] = std::move(list);
  // Counted before the cut: 1200 waiting rows give 1000 listed and a total of 1200.
  answer["waiting_total"] = static_cast<int64_t>(rows.size());
  return {};
}

// Call it after the apply, which stores the marks queried here. The first clash ends the search,
// so one code at most is reported.
Result<std::optional<std::string>> lan_series_taken(db::Connection& conn, const InJson& changes) {
  auto invoices = changes.is_object() ? changes.find("invoices") : changes.end();
  if (!changes.is_object() || invoices == changes.end() || !invoices->is_array()) return std::optional<std::string>();
  for (const InJson& row : *invoices) {
    if (!row.is_object()) continue;
    auto text = [&row](const char* key) {
      auto it = row.find(key);
      return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string id = text("id"), number = text("invoice_number");
    // An own series' number: "<prefix>-<n>/<code>", the code four characters.
    const size_t slash = number.rfind('/');
    // The slash and four characters make 5: "INV-0001/K7QB" has 13 characters with the slash at 8,
    // which yields K7QB.
    if (id.empty() || slash == std::string::npos || number.size() - slash != 5) continue;
    // It went in marked: another document here has its number.
    if (LG_TRY(db::query_one_row(conn, sql::query_invoice_marked_clash, {id}, db::i64_0)) > 0) {
      return std::optional<std::string>(number.substr(slash + 1));
    }
  }
  return std::optional<std::string>();
}

}  // namespace ledgora::commands
