// Number series; see numbering.h.
#include "domain/numbering.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/clock.h"
#include "base/siphash.h"
#include "base/text.h"
#include "records/queries_billing.h"
#include "records/rows.h"

namespace ledgora {

namespace {

// Both series answer this when the highest number plus one, or the counter value after the issued
// number, does not fit in 64 bits.
AppError counter_overflow(std::string_view doc_type) {
  return AppError::database("document number series of " + std::string(doc_type) + " is exhausted");
}

// H: the highest tail that reads among the type's numbers matching the
// pattern, 0 without any. The rows come highest SQL tail first, and that tail
// equals parse_number_tail for every number whose tail reads, so the first
// such row holds H; rows whose tail does not read are passed over.
Result<int64_t> highest_stored_tail(db::Connection& conn, const std::string& doc_type, const std::string& pattern) {
  // Numbers of received documents that wait here count too: this PC has
  // seen them given out.
  int64_t waiting = 0;
  for (const std::string& number :
       LG_TRY(db::query_all_rows(conn, sql::waiting_series_number_row, {doc_type, pattern}, db::text0))) {
    if (auto tail = parse_number_tail(number)) waiting = std::max(waiting, *tail);
  }
  // Stepped by hand instead of read in full, so the scan can stop at the first number that reads.
  db::Statement st = LG_TRY(conn.prepare(sql::next_series_number_row));
  LG_TRY(st.bind({doc_type, pattern}));
  for (;;) {
    const int stepped = LG_TRY(db::detail::step(st.raw()));
    // No stored number read, so only the waiting ones count, or 0 when there are none of those
    // either.
    if (stepped == 0) return waiting;
    const std::string number = LG_TRY(db::Row(st.raw()).read_text(0));
    // With rows INV-0012/7K2M and INV-0009, the first tail is not a number and is passed over, and
    // the second gives 9. A waiting INV-0011 would still make the answer 11.
    if (auto tail = parse_number_tail(number)) return std::max(waiting, *tail);
  }
}

constexpr const char* kSeriesKey = "device.number_series";
constexpr const char* kSeriesOwnerKey = "device.number_series_owner";
// The document type follows the dot, so each type counts on its own, for example under
// "device.number_next.sale".
constexpr std::string_view kCounterKeyPrefix = "device.number_next.";

// A missing row and a row holding NULL both come back as none, so callers test one optional; a
// failed read is still an error.
Result<std::optional<std::string>> setting(db::Connection& conn, const std::string& key) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_own_series_setting, {key}, db::optional_text0));
  if (!row || !*row) return std::optional<std::string>();
  return *row;
}

// The own series: its counter, pushed past the stored numbers that end in
// "/<code>" and whose part before it reads as the main series reads a tail.
Result<std::string> next_own_series_number(db::Connection& conn, const std::string& type, std::string_view prefix,
                                           const std::string& code) {
  // With prefix INV and code 7K2M the suffix is "/7K2M" and the pattern "INV-%/7K2M".
  const std::string suffix = "/" + code;
  const std::string pattern = std::string(prefix) + "-%" + suffix;
  auto numbers = LG_TRY(db::query_all_rows(conn, sql::next_own_series_number_row, {type, pattern}, db::text0));
  int64_t highest = 0;
  for (const std::string& number : numbers) {
    // Compares the suffix byte for byte and requires something before it, which also keeps the
    // size subtractions here and below from wrapping around.
    if (number.size() <= suffix.size() || number.compare(number.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    // parse_number_tail refuses a "/", so the suffix comes off first: INV-0042/7K2M is read as
    // INV-0042 and gives 42.
    if (auto tail = parse_number_tail(std::string_view(number).substr(0, number.size() - suffix.size()))) {
      highest = std::max(highest, *tail);
    }
  }
  const std::string counter_key = std::string(kCounterKeyPrefix) + type;
  int64_t stored_next = 1;
  if (auto stored = LG_TRY(setting(conn, counter_key))) {
    // The counter is stored as bare digits, while parse_number_tail needs a hyphen, hence the one
    // put in front. Text that does not read leaves the counter at 1, and a stored 0 is raised to
    // 1.
    if (auto n = parse_number_tail("-" + *stored)) stored_next = std::max<int64_t>(*n, 1);
  }
  int64_t after_highest = 0;
  if (__builtin_add_overflow(highest, 1, &after_highest)) return counter_overflow(type);
  // The larger one wins: a counter of 5 with 7 as the highest stored number issues 8 and stores 9,
  // while a counter of 12 issues 12 although no stored number comes near it.
  const int64_t n = std::max(stored_next, after_highest);
  int64_t following = 0;
  // Checked before anything is written, so the last 64-bit value is refused rather than issued
  // with a counter that cannot move past it.
  if (__builtin_add_overflow(n, 1, &following)) return counter_overflow(type);
  LG_TRY(db::execute(conn, sql::upsert_own_series_setting, {counter_key, std::to_string(following)}));
  return format_document_number(prefix, n) + suffix;
}

// Four characters of an alphabet without look-alikes (no I, L, O, U), the
// last a letter: the main series' scan orders numbers by their trailing
// digits, and own-series numbers without any sort last there, so that scan
// still stops at the first main-series number.
std::string series_code_for(std::string_view device_id, int attempt) {
  static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  // The first ten of the 32 characters are digits; what remains is the 22 letters.
  static constexpr std::string_view kLetters = kAlphabet.substr(10);
  SipHasher hasher(2, 4);
  hasher.write(device_id);
  // Mixing in the attempt gives the same device another code to try after a clash, while the same
  // id and attempt lead to the same code again.
  hasher.write_byte(static_cast<uint8_t>(attempt));
  uint64_t bits = hasher.finish();
  std::string code;
  // Takes base-32 digits off the low end of the hash. Bits of 70 would give 6, then 2, then 0, and
  // the letter A for the remaining 0: "620A".
  for (int i = 0; i < 3; ++i) {
    code += kAlphabet[bits % kAlphabet.size()];
    bits /= kAlphabet.size();
  }
  code += kLetters[bits % kLetters.size()];
  return code;
}

}  // namespace

Result<std::optional<std::string>> own_series_code(db::Connection& conn) {
  auto code = LG_TRY(setting(conn, kSeriesKey));
  if (!code || code->empty()) return std::optional<std::string>();
  return code;
}

Result<std::string> ensure_own_number_series(db::Connection& conn, std::string_view owner,
                                             std::string_view legacy_owner) {
  auto code = LG_TRY(own_series_code(conn));
  auto stored_owner = LG_TRY(setting(conn, kSeriesOwnerKey));
  if (code && stored_owner && *stored_owner == owner) return *code;
  // Only the owner is rewritten, so the code and its counters carry on. The emptiness test keeps
  // the default legacy_owner from matching an owner stored as empty text.
  if (code && stored_owner && !legacy_owner.empty() && *stored_owner == legacy_owner) {
    LG_TRY(db::execute(conn, sql::upsert_own_series_setting, {std::string(kSeriesOwnerKey), std::string(owner)}));
    return *code;
  }
  // Counters, code and owner change together; a new code beside the old owner would be taken for
  // another PC's series on the next call.
  return db::in_transaction(conn, [&]() -> Result<std::string> {
    std::string chosen;
    for (int attempt = 0; attempt < 64; ++attempt) {
      chosen = series_code_for(owner, attempt);
      // The pattern looks for the code after a slash, whatever the prefix or type, and a count of
      // 0 ends the search.
      if (LG_TRY(db::query_one_row(conn, sql::query_series_code_in_use, {"%/" + chosen}, db::i64_0)) == 0) break;
    }
    // The series of another PC (a copied file): this one starts at 1.
    if (code) LG_TRY(db::execute(conn, sql::delete_own_series_counters, {}));
    LG_TRY(db::execute(conn, sql::upsert_own_series_setting, {std::string(kSeriesKey), chosen}));
    LG_TRY(db::execute(conn, sql::upsert_own_series_setting, {std::string(kSeriesOwnerKey), std::string(owner)}));
    return chosen;
  });
}

Result<std::optional<std::string>> renew_own_number_series(db::Connection& conn, std::string_view owner,
                                                           std::string_view seed) {
  auto current = LG_TRY(own_series_code(conn));
  if (!current) return current;
  return db::in_transaction(conn, [&]() -> Result<std::optional<std::string>> {
    std::string chosen;
    for (int attempt = 0; attempt < 64; ++attempt) {
      chosen = series_code_for(seed, attempt);
      // The current code may not be on any number yet, and the query below would then report it as
      // free.
      if (chosen == *current) continue;
      if (LG_TRY(db::query_one_row(conn, sql::query_series_code_in_use, {"%/" + chosen}, db::i64_0)) == 0) break;
    }
    // The old counters belong to the old code. Under the new one next_own_series_number finds no
    // counter and starts each type at 1.
    LG_TRY(db::execute(conn, sql::delete_own_series_counters, {}));
    LG_TRY(db::execute(conn, sql::upsert_own_series_setting, {std::string(kSeriesKey), chosen}));
    // The owner is stored, not the seed, so a later ensure_own_number_series for the same owner
    // keeps the renewed code.
    LG_TRY(db::execute(conn, sql::upsert_own_series_setting, {std::string(kSeriesOwnerKey), std::string(owner)}));
    return std::optional<std::string>(chosen);
  });
}

std::string document_number_prefix(db::Connection& conn, std::string_view doc_type) {
  const DocTypeRules& rules = doc_type_rules(doc_type);
  if (!rules.fixed_prefix.empty()) return std::string(rules.fixed_prefix);
  // A failed read turns into none here and ends in the "INV" fallback, which is how this function
  // can answer without a Result.
  auto stored = or_value(db::query_one_row(conn, sql::query_business_invoice_prefix, {}, db::optional_text0),
                         std::nullopt);
  // Trimming serves the blank test only; the prefix goes out with its own spaces, since stored
  // numbers are matched against it as it stands.
  if (stored && !trim_unicode(*stored).empty()) return *stored;
  return "INV";
}

std::optional<int64_t> parse_number_tail(std::string_view number) {
  // The last hyphen counts because a prefix may hold hyphens itself: INV-24-0007 gives 7.
  size_t hyphen = number.rfind('-');
  if (hyphen == std::string_view::npos) return std::nullopt;
  std::string_view tail = number.substr(hyphen + 1);
  if (!tail.empty() && tail.front() == '+') tail.remove_prefix(1);
  // Covers both "INV-" and "INV-+", which have no digit to read.
  if (tail.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : tail) {
    if (c < '0' || c > '9') return std::nullopt;
    // A tail past 9223372036854775807 does not read at all, so one overlong number cannot push the
    // series to its limit.
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value)) {
      return std::nullopt;
    }
  }
  return value;
}

std::string format_document_number(std::string_view prefix, int64_t n) {
  char digits[32];
  // Four is a minimum width: 7 becomes 0007 and 12345 stays whole.
  std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(n));
  std::string out(prefix);
  out += '-';
  out += digits;
  return out;
}

Result<std::string> next_document_number(db::Connection& conn, std::string_view doc_type,
                                         std::string_view prefix) {
  const std::string type(doc_type);
  // A PC with its own series leaves here, before any statement touches doc_counters.
  if (auto code = LG_TRY(own_series_code(conn))) return next_own_series_number(conn, type, prefix, *code);
  // Has to come before the one-row read of the counter below, which relies on the type having a
  // row.
  LG_TRY(db::execute(conn, sql::ensure_doc_counter, {type}));

  const int64_t highest = LG_TRY(highest_stored_tail(conn, type, std::string(prefix) + "-%"));

  const int64_t stored_next = LG_TRY(db::query_one_row(conn, sql::query_doc_counter_next, {type}, db::i64_0));
  int64_t after_highest = 0;
  if (__builtin_add_overflow(highest, 1, &after_highest)) return counter_overflow(doc_type);
  // A counter of 5 with 41 as the highest number gives 42, and 43 is stored. The counter also
  // holds its place when the highest numbers are no longer stored.
  const int64_t n = std::max(stored_next, after_highest);
  int64_t following = 0;
  if (__builtin_add_overflow(n, 1, &following)) return counter_overflow(doc_type);
  // Runs in the caller's transaction, so a rollback takes the counter back together with the
  // document that was to carry the number.
  LG_TRY(db::execute(conn, sql::update_doc_counter, {following, type, now_rfc3339()}));
  return format_document_number(prefix, n);
}

}  // namespace ledgora
