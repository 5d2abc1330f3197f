// The private-connection steps of a sync run and this PC's LAN settings.
#include "commands/sync/sync_service.h"

#include <openssl/rand.h>

#include <charconv>

#include "app/connections.h"
#include "base/clock.h"
#include "platform/network.h"
#include "commands/company/installation.h"
#include "commands/sync/pc_identity.h"
#include "records/queries_pc_identity.h"
#include "records/queries_settings.h"
#include "records/queries_sync.h"
#include "records/sync_rules.h"
#include "records/sync_changes.h"

namespace ledgora::commands {
namespace {

// A private connection to the run's company, while it is still the open one.
template <class F>
WorkResult<F> with_run_conn(const SyncRun& run, F&& work) {
  // Each step of a run takes its own connection and asks again which company is open. If another
  // shop was opened between two steps, the step fails here, before `work` can read or write the
  // wrong books.
  return with_fresh_company_conn(run.state, [&](db::Connection& conn) -> WorkResult<F> {
    auto open = require_open_company_id(run.state);
    if (!open.ok() || *open != run.company_id) return AppError::not_found(kNoCompanyOpen);
    return work(conn);
  });
}

Result<std::optional<std::string>> read_setting(db::Connection& conn, const char* key) {
  return db::query_optional_row(conn, sql::query_setting_value, {std::string(key)}, db::text0);
}

Result<void> write_setting(db::Connection& conn, const char* key, const std::string& value) {
  LG_TRY(db::execute(conn, sql::query_upsert_setting, {std::string(key), value}));
  return ok_result();
}

}  // namespace

// The company id is fixed once for the whole run; with_run_conn compares the open company with it
// at each later step.
Result<SyncRun> begin_sync_run(DbState& state) {
  std::string id = LG_TRY(require_open_company_id(state));
  return SyncRun{state, std::move(id)};
}

// Only reads: the push position moves in record_push, so a page whose send failed is collected
// again by the next load.
Result<PushBatch> load_push_changes(const SyncRun& run, int64_t limit) {
  return with_run_conn(run, [limit](db::Connection& conn) -> Result<PushBatch> {
    const int64_t after = LG_TRY(read_push_position(conn));
    std::string since = LG_TRY(read_sync_cursor(conn, "sync.push_since"));
    const bool resend = LG_TRY(read_setting(conn, kResendAllSetting)).value_or("") == "1";
    std::optional<std::string> left_out;
    // In normal work the entries under kPulledOrigin stay out, so that what was pulled is not sent
    // back. While the resend setting is "1" nothing is left out.
    if (!resend) left_out = kPulledOrigin;
    CollectedChanges collected = LG_TRY(collect_change_set(conn, after, left_out, limit));
    return PushBatch{std::move(collected), std::move(since), resend};
  });
}

// To be called only once the receiver has taken the batch, or for a batch without rows. The one
// transaction makes the position and the resend setting change together or not at all.
Result<void> record_push(const SyncRun& run, const PushBatch& batch) {
  return with_run_conn(run, [&](db::Connection& conn) -> Result<void> {
    return db::in_transaction(conn, [&]() -> Result<void> {
      // The whole journal went again: back to this PC's own writes.
      if (batch.resend && !batch.collected.more) {
        // Dropped with the last page only: a resend cut short by its bounds or by an error keeps
        // the setting, and the next run carries on with it from the stored position.
        LG_TRY(db::execute(conn, sql::delete_pc_setting, {std::string(kResendAllSetting)}));
      }
      if (total_sync_counts(batch.counts()) == 0) {
        // A page without rows can still have passed journal entries that were left out. With the
        // position at 40 and a page that ended at 55, 55 is stored, so those entries are not read
        // again; the position never goes back here.
        if (batch.collected.position > LG_TRY(read_push_position(conn))) {
          LG_TRY(write_setting(conn, "sync.push_seq", std::to_string(batch.collected.position)));
        }
        return ok_result();
      }
      return mark_changes_pushed(conn, batch.collected, run.company_id);
    });
  });
}

// Repeats load, send and record until no page is left. An error from `send` ends the run before
// that page is recorded, while the pages before it stay recorded. If recording fails after a good
// send, the same rows go out again next time, so the receiver may see them twice.
Result<PushOutcome> push_pending(const SyncRun& run, const RunBounds& bounds, size_t max_body,
                                 const std::function<Result<PushSent>(const InJson& changes)>& send) {
  PushOutcome out;
  // When the limit is no larger than the room for the envelope, it is used as it is: the unsigned
  // subtraction would otherwise wrap round to a huge number.
  const size_t max_changes = max_body > kPushEnvelopeRoom ? max_body - kPushEnvelopeRoom : max_body;
  // Rows a page may hold: halved while a page is too large, and kept so for
  // the run (the next rows are likely alike); every try counts as a page.
  int64_t limit = kSyncPageRows;
  bool first = true;
  for (int batch_no = 0;; ++batch_no) {
    if (!bounds.go_on(batch_no)) {
      out.more = true;
      out.left = LG_TRY(with_run_conn(run, [](db::Connection& conn) -> Result<int64_t> {
        const int64_t after = LG_TRY(read_push_position(conn));
        const bool resend = LG_TRY(read_setting(conn, kResendAllSetting)).value_or("") == "1";
        // A null origin counts every entry after the position; otherwise the pulled ones are not
        // counted, to match what load_push_changes would collect.
        return db::query_one_row(conn, sql::query_push_entries_left,
                                 {after, resend ? db::Param() : db::Param(std::string(kPulledOrigin))}, db::i64_0);
      }));
      break;
    }
    PushBatch batch = LG_TRY(load_push_changes(run, limit));
    // Taken from the first page, even an empty one, so it is the value from before this run
    // recorded anything.
    if (first) out.since = batch.since;
    first = false;
    if (total_sync_counts(batch.counts()) != 0) {
      // The size is measured on the JSON text itself. A page found too large here is not sent, and
      // one the receiver turns down as too large is treated the same way.
      const bool too_large = batch.changes().dump().size() > max_changes;
      const PushSent sent = too_large ? PushSent::TooLarge : LG_TRY(send(batch.changes()));
      if (sent == PushSent::TooLarge) {
        if (limit == 1) {
          return AppError::network("sync push failed (413 Payload Too Large): one change is larger than the receiver takes");
        }
        // A limit of 5 becomes 2, then 1, and a single change that is still too large ends the run
        // above. Nothing was recorded, so the next load starts at the same rows.
        limit = std::max<int64_t>(1, limit / 2);
        continue;
      }
      out.last_stamp = max_change_stamp(batch.changes(), batch.since);
      add_sync_counts(out.counts, batch.counts());
    }
    // Pages without rows are recorded too, or the loop would load the same left-out entries again
    // and again.
    LG_TRY(record_push(run, batch));
    if (!batch.collected.more) break;
  }
  return out;
}

namespace {

// An HTTP date, "Thu, 17 Dec 2026 10:31:30 GMT", as whole seconds.
std::optional<std::chrono::sys_seconds> read_http_date(std::string_view text) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The offsets used below hold only for this fixed form of 29 characters: day at 5, month at 8,
  // year at 12, time from 17. The name of the weekday is not checked.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT") return std::nullopt;
  auto number = [&](size_t at, size_t n) -> std::optional<int> {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const auto day = number(5, 2), year = number(12, 4), h = number(17, 2), m = number(20, 2), sec = number(23, 2);
  if (!day || !year || !h || !m || !sec || text[19] != ':' || text[22] != ':') return std::nullopt;
  unsigned month = 0;
  for (unsigned i = 0; i < 12; ++i) {
    if (text.substr(8, 3) == kMonths[i]) month = i + 1;
  }
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(month),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // An unknown month stays 0 and is refused, as is a day such as 31 Feb. Second 60 is let through
  // for a leap second: 23:59:60 comes out as 00:00:00 of the next day.
  if (month == 0 || !date.ok() || *h > 23 || *m > 59 || *sec > 60) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(*h) + std::chrono::minutes(*m) + std::chrono::seconds(*sec);
}

}  // namespace

std::string clock_lead_words(const net::Response& answer, std::string_view server) {
  const std::optional<std::string> date = answer.header("Date");
  if (!date) return {};
  const std::optional<std::chrono::sys_seconds> theirs = read_http_date(*date);
  if (!theirs) return {};
  // Rounded to the nearest minute: 2 min 40 s ahead counts as 3 minutes. A clock behind the
  // server's gives a negative lead and so no words.
  const auto lead = std::chrono::round<std::chrono::minutes>(now() - *theirs);
  if (lead <= kStampLeadBound) return {};
  return " \u00b7 This PC's clock is " + clock_lead_text(lead) + " ahead of the " + std::string(server) +
         "'s: set its date and time right. Until the clocks agree, the other PCs hold back the changes made here";
}

std::string more_pending_words(const PushOutcome& pushed) {
  if (!pushed.more || pushed.left <= 0) return kMorePending;
  return " (more pending: " + std::to_string(pushed.left) + " changes of this PC left to send \xE2\x80\x94 run Sync now again)";
}

Result<std::string> read_pull_cursor(const SyncRun& run) {
  return with_run_conn(run, [](db::Connection& conn) { return read_sync_cursor(conn, "sync.cursor"); });
}

Result<void> stamp_sync_last_at(const SyncRun& run) {
  return with_run_conn(run, [](db::Connection& conn) { return write_setting(conn, "sync.last_at", now_rfc3339()); });
}

Result<SyncCounts> apply_pulled_page(const SyncRun& run, const InJson& changes, const std::string& cursor,
                                     std::optional<int64_t> epoch) {
  return with_run_conn(run, [&](db::Connection& conn) -> Result<SyncCounts> {
    // The epoch goes in the page's own transaction (not around it).
    auto also = [&](db::Connection& c) -> Result<void> {
      // An answer without an epoch, or with one below 1, leaves the stored one as it was.
      if (epoch && *epoch >= 1) LG_TRY(write_setting(c, "sync.live_epoch", std::to_string(*epoch)));
      return {};
    };
    return LG_TRY(apply_pull_page(conn, changes, cursor, also)).counts;
  });
}

Result<bool> live_sync_enabled(DbState& state) {
  return with_fresh_company_conn(state, [](db::Connection& conn) -> Result<bool> {
    auto value = LG_TRY(read_setting(conn, "sync.live_enabled"));
    // Live sync is on unless the setting is exactly "0"; a shop that never stored it has it on.
    return !(value && *value == "0");
  });
}

int64_t rows_in(const InJson& changes) {
  int64_t n = 0;
  if (!changes.is_object()) return 0;
  for (const auto& [key, rows] : changes.items()) {
    if (rows.is_array()) n += static_cast<int64_t>(rows.size());
  }
  return n;
}

// Returns the number of rows received, repeats included, not the number kept. Members that are no
// known sync table, or no array, are left untouched.
int64_t SeenRows::drop_seen(InJson& changes) {
  const int64_t received = rows_in(changes);
  if (!changes.is_object()) return received;
  for (auto& [key, rows] : changes.items()) {
    const sql::SyncTable* table = nullptr;
    for (const auto& t : sql::sync_tables) {
      if (t.key == key) table = &t;
    }
    if (!table || !rows.is_array()) continue;
    InJson kept = InJson::array();
    for (InJson& row : rows) {
      std::string id;
      if (row.is_object()) {
        auto k = row.find(std::string(table->key_column));
        auto stamp = row.find("updated_at");
        // created_at stands in only when updated_at is absent. A row whose updated_at is there but
        // null gets no id and is kept.
        if (stamp == row.end()) stamp = row.find("created_at");
        if (k != row.end() && !k->is_null() && stamp != row.end() && stamp->is_string()) {
          // The stamp is part of the id, so a row that comes again with a newer stamp is kept. The
          // key is dumped as JSON, which keeps the number 7 apart from the text "7".
          id = key + '\x1f' + k->dump() + '\x1f' + stamp->get<std::string>();
        }
      }
      if (!id.empty() && !seen_.insert(std::move(id)).second) continue;
      kept.push_back(std::move(row));
    }
    rows = std::move(kept);
  }
  return received;
}

std::string reply_text(const net::Response& r) { return r.body_error ? std::string() : r.text(); }

int lan_sync_port() {
  auto stored = app_pref_get(kLanPortPref);
  if (!stored.ok() || !*stored) return kLanSyncDefaultPort;
  const std::string& text = **stored;
  int port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be a number: "8080x", "+80" and an empty text all fall back to the default
  // port. 0 is accepted as stored.
  if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return kLanSyncDefaultPort;
  return port;
}

bool is_lan_caller(const std::string& address) {
  if (address == "::1") return true;
  std::string_view v4 = address;
  if (v4.starts_with("::ffff:")) v4.remove_prefix(7);
  auto parsed = platform::parse_ipv4(v4);
  if (!parsed) return false;
  const uint32_t a = *parsed;
  return (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) || (a >> 16) == ((192u << 8) | 168u) ||
         (a >> 16) == ((169u << 8) | 254u);
}

Result<std::string> random_hex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) return AppError::io("could not make a random key");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

Result<std::string> sync_peer_id() {
  // An installation that finds itself on another machine takes a new name
  // first.
  LG_TRY(installation_id());
  // 32 is the length random_hex(16) gives, two digits a byte; a stored name of another length is
  // replaced. A new name is returned only once it is stored, so that it stays the same at the next
  // call.
  if (auto stored = LG_TRY(app_pref_get(kSyncPeerPref)); stored && stored->size() == 32) return *stored;
  std::string id = LG_TRY(random_hex(16));
  LG_TRY(app_pref_set(kSyncPeerPref, id));
  return id;
}

}  // namespace ledgora::commands
