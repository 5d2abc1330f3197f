// Document number series: the prefix per type, the scan of stored numbers,
// the shared counter, and the counter at the 64-bit limit.
#include "domain/numbering.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/uuid.h"
#include "records/sync_changes.h"
#include "support/billing_fixture.h"

namespace ledgora {
namespace {

using ledgora::document_number_prefix;
using ledgora::next_document_number;
using nlohmann::json;

class Numbering : public testing::BillingFixture {
 protected:
  void store_number(const std::string& doc_type, const std::string& number) {
    auto r = db::execute(conn(),
                         "INSERT INTO invoices (id, doc_type, invoice_number, invoice_date, created_at, updated_at) "
                         "VALUES (?1, ?2, ?3, '2024-01-01', 'seed', 'seed')",
                         {new_uuid_v4(), doc_type, number});
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  void set_counter(const std::string& doc_type, int64_t next) {
    auto r = db::execute(conn(), "INSERT OR REPLACE INTO doc_counters (doc_type, next_number) VALUES (?1, ?2)",
                         {doc_type, next});
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  // NULL prefix when absent; no call: no profile row at all.
  void set_profile_prefix(std::optional<std::string> prefix) {
    auto r = db::execute(conn(),
                         "INSERT OR REPLACE INTO business_profile (id, name, invoice_prefix, created_at, updated_at) "
                         "VALUES (1, 'Shop', ?1, 'seed', 'seed')",
                         {prefix});
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  std::string next(const std::string& doc_type) {
    std::string prefix = document_number_prefix(conn(), doc_type);
    auto r = next_document_number(conn(), doc_type, prefix);
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r.ok() ? *r : "<failed>";
  }
  int64_t counter(const std::string& doc_type) {
    return i64("SELECT next_number FROM doc_counters WHERE doc_type = ?1", {doc_type});
  }
};

TEST_F(Numbering, PrefixPerType) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sale", "INV"},        {"purchase", "PUR"},  {"sale_return", "SR"}, {"purchase_return", "PR"},
      {"challan", "CH"},      {"grn", "GRN"},       {"estimate", "EST"},   {"purchase_order", "PO"},
      {"Sale", "DOC"},        {" sale", "DOC"},     {"quotation", "DOC"},  {"", "DOC"},
  };
  for (const auto& [doc_type, prefix] : cases) {
    EXPECT_EQ(document_number_prefix(conn(), doc_type), prefix) << doc_type;
  }
}

TEST_F(Numbering, SalePrefixFromTheBusinessProfile) {
  // No profile row at all.
  EXPECT_EQ(document_number_prefix(conn(), "sale"), "INV");
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "INV"}, {"", "INV"}, {"   ", "INV"}, {"\u00a0\t", "INV"}, {"BILL", "BILL"}, {" S ", " S "},
  };
  for (const auto& [stored, prefix] : cases) {
    set_profile_prefix(stored);
    EXPECT_EQ(document_number_prefix(conn(), "sale"), prefix) << stored.value_or("NULL");
    EXPECT_EQ(document_number_prefix(conn(), "purchase"), "PUR");
  }
}

TEST_F(Numbering, FirstSaleOfANewCompany) {
  set_profile_prefix("INV");
  EXPECT_EQ(next("sale"), "INV-0001");
  EXPECT_EQ(counter("sale"), 2);
  EXPECT_EQ(next("sale"), "INV-0002");
  EXPECT_EQ(counter("sale"), 3);
}

TEST_F(Numbering, StoredNumbersAndTheCounter) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;  // sale numbers already in invoices
    std::optional<int64_t> counter;
    std::string expected;
    int64_t expected_counter;
  };
  const std::vector<Case> cases = {
      {"stored number ahead of the counter", {"INV-0042"}, 5, "INV-0043", 44},
      {"counter ahead of the stored numbers", {"INV-0042"}, 50, "INV-0050", 51},
      {"tails that do not read are skipped", {"INV-12A", "INV-", "INV- 7", "INV-0x10"}, std::nullopt, "INV-0001", 2},
      {"a plus sign is read", {"INV-+0009"}, std::nullopt, "INV-0010", 11},
      {"two plus signs are not", {"INV-++0009"}, std::nullopt, "INV-0001", 2},
      {"four digits are a minimum", {"INV-9999"}, std::nullopt, "INV-10000", 10001},
      {"the scan ignores letter case", {"inv-0070"}, std::nullopt, "INV-0071", 72},
      {"the highest tail, not the last text", {"INV-0900", "INV-10000", "INV-0999"}, 3, "INV-10001", 10002},
      {"a tail beyond the 64-bit range is skipped", {"INV-9223372036854775808", "INV-0004"}, std::nullopt,
       "INV-0005", 6},
      {"a plus inside a tail does not read", {"INV-9+9", "INV-+8", "INV-0004"}, std::nullopt, "INV-0009", 10},
      {"tails with many leading zeros", {"INV-000000000000000000000012", "INV-11"}, std::nullopt, "INV-0013", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db::execute(conn(), "DELETE FROM invoices").ok());
    ASSERT_TRUE(db::execute(conn(), "DELETE FROM doc_counters").ok());
    for (const std::string& n : c.stored) store_number("sale", n);
    if (c.counter) set_counter("sale", *c.counter);
    EXPECT_EQ(next("sale"), c.expected);
    EXPECT_EQ(counter("sale"), c.expected_counter);
  }
}

TEST_F(Numbering, SeriesArePerType) {
  store_number("sale", "INV-0007");
  store_number("purchase", "INV-0100");  // another type's number in the sale pattern
  EXPECT_EQ(next("purchase"), "PUR-0001");
  EXPECT_EQ(next("sale"), "INV-0008");
  EXPECT_EQ(next("Sale"), "DOC-0001");
  EXPECT_EQ(next("Sale"), "DOC-0002");
  EXPECT_EQ(next("quotation"), "DOC-0001");  // its own counter, although the prefix is shared
}

TEST_F(Numbering, PrefixWithAHyphenReadsTheLastTail) {
  set_profile_prefix("2024-INV");
  EXPECT_EQ(next("sale"), "2024-INV-0001");
  store_number("sale", "2024-INV-0041");
  EXPECT_EQ(next("sale"), "2024-INV-0042");
}

TEST_F(Numbering, NewPrefixCarriesOnTheSharedCounter) {
  set_profile_prefix("INV");
  store_number("sale", "INV-0007");
  set_counter("sale", 8);
  set_profile_prefix("BILL");
  EXPECT_EQ(next("sale"), "BILL-0008");
  EXPECT_EQ(counter("sale"), 9);
}

TEST_F(Numbering, PrefixWithWhitespaceIsKept) {
  set_profile_prefix(" S ");
  EXPECT_EQ(next("sale"), " S -0001");
}

TEST_F(Numbering, CounterAtTheLimitFailsWithoutWrapping) {
  // A tail at the largest 64-bit value: the number after it does not exist.
  store_number("sale", "INV-9223372036854775807");
  auto r = next_document_number(conn(), "sale", "INV");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Database);
  EXPECT_EQ(counter("sale"), 1);

  // The counter itself at the limit: the number issues, the one after does not.
  ASSERT_TRUE(db::execute(conn(), "DELETE FROM invoices").ok());
  set_counter("sale", INT64_MAX);
  auto at_limit = next_document_number(conn(), "sale", "INV");
  ASSERT_FALSE(at_limit.ok());
  EXPECT_EQ(at_limit.error().kind, ErrorKind::Database);
  EXPECT_EQ(counter("sale"), INT64_MAX);

  set_counter("sale", INT64_MAX - 1);
  auto last = next_document_number(conn(), "sale", "INV");
  ASSERT_TRUE(last.ok()) << last.error().message;
  EXPECT_EQ(*last, "INV-9223372036854775806");
  EXPECT_EQ(counter("sale"), INT64_MAX);
}

// --- A PC's own series ---------------------------------------------------------

class OwnSeries : public Numbering {
 protected:
  std::string own_setting(const std::string& key) {
    return text("SELECT COALESCE((SELECT value FROM settings WHERE key = ?1), '<none>')", {key});
  }
  std::string make_series(const std::string& device) {
    auto code = ensure_own_number_series(conn(), device);
    EXPECT_TRUE(code.ok()) << code.error().message;
    return code.ok() ? *code : "<failed>";
  }
};

TEST_F(OwnSeries, NumbersCarryThePcsCodeAndLeaveTheSharedCountersAlone) {
  set_profile_prefix("INV");
  set_counter("sale", 40);
  const std::string code = make_series("device-a");
  ASSERT_EQ(code.size(), 4u);
  EXPECT_EQ(code.find_first_of("ILOU"), std::string::npos) << code;
  EXPECT_TRUE(code.back() >= 'A' && code.back() <= 'Z') << code;
  EXPECT_EQ(make_series("device-a"), code);  // made once

  EXPECT_EQ(next("sale"), "INV-0001/" + code);
  store_number("sale", "INV-0001/" + code);
  EXPECT_EQ(next("sale"), "INV-0002/" + code);
  EXPECT_EQ(next("purchase"), "PUR-0001/" + code);
  EXPECT_EQ(own_setting("device.number_next.sale"), "3");
  EXPECT_EQ(counter("sale"), 40);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM doc_counters"), 1);

  // A new prefix carries the PC's counter on, as the shared one does.
  set_profile_prefix("BILL");
  EXPECT_EQ(next("sale"), "BILL-0003/" + code);
}

TEST_F(OwnSeries, EachSeriesCountsOnlyItsOwnNumbers) {
  set_profile_prefix("INV");
  // What the server PC holds after syncing with two counter PCs.
  store_number("sale", "INV-0001");
  store_number("sale", "INV-0002");
  store_number("sale", "INV-0009/K7QB");
  store_number("sale", "INV-0031/ZZ99");
  store_number("sale", "inv-0044/k7qb");  // another case: not this series
  EXPECT_EQ(next("sale"), "INV-0003");     // the main series stays consecutive
  EXPECT_EQ(counter("sale"), 4);

  // A counter PC with the same data: its series starts at 1.
  const std::string code = make_series("device-b");
  ASSERT_NE(code, "K7QB");
  EXPECT_EQ(next("sale"), "INV-0001/" + code);
  EXPECT_EQ(counter("sale"), 4);

  // Its own numbers, back from a sync after the counter was lost, push it on;
  // tails that do not read are passed over.
  store_number("sale", "INV-0012/" + code);
  store_number("sale", "INV-12A/" + code);
  store_number("sale", "INV-/" + code);
  ASSERT_TRUE(db::execute(conn(), "DELETE FROM settings WHERE key = 'device.number_next.sale'").ok());
  EXPECT_EQ(next("sale"), "INV-0013/" + code);
}

TEST_F(OwnSeries, AFileFromAnotherPcOrACodeInUseGetsANewCode) {
  set_profile_prefix("INV");
  const std::string a = make_series("device-a");
  EXPECT_EQ(own_setting("device.number_series_owner"), "device-a");
  // The same file on another PC (a copied backup): that PC's own code.
  const std::string b = make_series("device-b");
  EXPECT_NE(b, a);
  EXPECT_EQ(own_setting("device.number_series_owner"), "device-b");

  // A code already on stored numbers is passed over.
  ASSERT_TRUE(db::execute(conn(), "DELETE FROM settings WHERE key LIKE 'device.%'").ok());
  store_number("sale", "INV-0001/" + a);
  const std::string again = make_series("device-a");
  EXPECT_NE(again, a);
  EXPECT_EQ(again.size(), 4u);

  // None of it travels.
  auto collected = collect_change_set(conn(), 0, std::nullopt);
  ASSERT_TRUE(collected.ok()) << collected.error().message;
  for (const auto& row : collected->changes["settings"]) {
    EXPECT_NE(row["key"].get<std::string>().rfind("device.", 0), 0u) << row.dump();
  }
}

TEST(NumberTail, ReadsLikeTheSeries) {
  using ledgora::parse_number_tail;
  EXPECT_EQ(parse_number_tail("INV-0042"), 42);
  EXPECT_EQ(parse_number_tail("A-B-+7"), 7);
  EXPECT_EQ(parse_number_tail("INV-9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_number_tail("INV-9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_number_tail("INV-"), std::nullopt);
  EXPECT_EQ(parse_number_tail("INV-+"), std::nullopt);
  EXPECT_EQ(parse_number_tail("INV-1 "), std::nullopt);
  EXPECT_EQ(parse_number_tail("INV42"), std::nullopt);
  EXPECT_EQ(ledgora::format_document_number("INV", 7), "INV-0007");
  EXPECT_EQ(ledgora::format_document_number("INV", 12345), "INV-12345");
}

// Numbers of received documents that wait here (their number clashed, their
// party has not come) are numbers this PC has seen given out: both kinds of
// series move past them.
TEST_F(OwnSeries, ASeriesMovesPastTheNumbersWaitingHere) {
  set_profile_prefix("INV");
  auto wait = [&](const std::string& key, const std::string& number) {
    const std::string row = json{{"id", key}, {"doc_type", "sale"}, {"invoice_number", number}}.dump();
    ASSERT_TRUE(db::execute(conn(), "INSERT INTO sync_blocked_rows (table_key, row_key, reason, row_json, blocked_at) "
                                    "VALUES ('invoices', ?1, 'r', ?2, 'now')",
                            {key, row})
                    .ok());
  };
  store_number("sale", "INV-0002");
  wait("w1", "INV-0007");
  EXPECT_EQ(next("sale"), "INV-0008");
  const std::string code = make_series("device-a");
  store_number("sale", "INV-0001/" + code);
  wait("w2", "INV-0005/" + code);
  EXPECT_EQ(next("sale"), "INV-0006/" + code);
}

// A series made for the device id before installations had ids is taken
// over; a new series for the next sales skips every code in use and starts
// at 1, the stored numbers unchanged.
TEST_F(OwnSeries, AnOldSeriesIsTakenOverAndARenewedOneStartsAfresh) {
  set_profile_prefix("INV");
  const std::string code = make_series("dev-old");
  store_number("sale", "INV-0001/" + code);
  auto kept = ensure_own_number_series(conn(), "ins-new", "dev-old");
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, code);
  EXPECT_EQ(own_setting("device.number_series_owner"), "ins-new");
  EXPECT_EQ(next("sale"), "INV-0002/" + code);

  auto renewed = renew_own_number_series(conn(), "ins-new", "seed");
  ASSERT_TRUE(renewed.ok() && renewed->has_value());
  EXPECT_NE(**renewed, code);
  EXPECT_EQ(next("sale"), "INV-0001/" + **renewed);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM invoices WHERE invoice_number LIKE '%/" + code + "'"), 1);
}

}  // namespace
}  // namespace ledgora
