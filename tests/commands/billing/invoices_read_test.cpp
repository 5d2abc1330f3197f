// Reading documents: get_invoice with its lines, the lenient columns, and
// list_invoices with its type filter, search, order and limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "support/billing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Saves small documents through the dispatcher and reads them back with get_invoice and
// list_invoices. Where a state cannot be reached by saving, such as a wrongly typed column or a
// revoked document, the test writes it with SQL between the save and the read. List results are
// reduced to their invoice numbers in the order answered, so one comparison checks both the
// selection and the sorting. The numbers follow from the order in which a test saves its
// documents.
class ReadInvoices : public testing::BillingFixture {
 protected:
  // The extra text is pasted into the raw JSON right after the date, so it must start with a comma
  // when given. Each document gets the same single line of 118 at 18%.
  std::string add(const std::string& doc_type, const std::string& date, const std::string& extra = "") {
    return save(R"({"doc_type":")" + doc_type + R"(","invoice_date":")" + date + R"(")" + extra +
                R"(,"lines":[{"item_name":"x","price":118,"gst_rate":18}]})")["id"];
  }
  std::vector<std::string> numbers(const json& args) {
    std::vector<std::string> out;
    for (const json& i : ok("list_invoices", args.dump())) out.push_back(i["invoice_number"]);
    return out;
  }
};

TEST_F(ReadInvoices, GetAnswersTheLinesInOrder) {
  // The names are deliberately out of alphabetical order, so sorting by name would give A, B, C
  // and fail.
  const std::string id = save(R"({"doc_type":"sale","invoice_date":"2024-01-01",
      "lines":[{"item_name":"C"},{"item_name":"A"},{"item_name":"B"}]})")["id"];
  json got = ok("get_invoice", json{{"id", id}}.dump());
  ASSERT_EQ(got["lines"].size(), 3u);
  EXPECT_EQ(got["lines"][0]["item_name"], "C");
  EXPECT_EQ(got["lines"][1]["item_name"], "A");
  EXPECT_EQ(got["lines"][2]["item_name"], "B");
  EXPECT_EQ(err("get_invoice", R"({"id":"nope"})"), "not found: invoice");
  EXPECT_EQ(err("get_invoice", json{{"id", " " + id}}.dump()), "not found: invoice");  // not trimmed
}

TEST_F(ReadInvoices, LenientAndStrictColumns) {
  const std::string id = save(R"({"doc_type":"sale","invoice_date":"2024-01-01","lines":[{"item_name":"A"}]})")["id"];
  // Text columns keep numbers as text, so the values that are not text are blobs.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoice_lines SET variant_id = x'2a', variant_name = NULL").ok());
  // Like the line's variant_id, these two header columns are lenient: a value of the wrong type
  // reads as null and the document still opens.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET godown_id = x'07', source_doc_id = x'00'").ok());
  json got = ok("get_invoice", json{{"id", id}}.dump());
  EXPECT_EQ(got["lines"][0]["variant_id"], nullptr);
  EXPECT_EQ(got["lines"][0]["variant_name"], nullptr);
  EXPECT_EQ(got["godown_id"], nullptr);
  EXPECT_EQ(got["source_doc_id"], nullptr);

  // A header that does not read is not found; a line that does not read is a database error.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoice_lines SET item_name = x'35'").ok());
  // rfind with position 0 tests for a prefix only, which leaves the database's own wording after
  // it open.
  EXPECT_EQ(err("get_invoice", json{{"id", id}}.dump()).rfind("database error: ", 0), 0u);
  // The unreadable line from the step above is still there, yet the answer changes to not found:
  // the header is read first, and its failure ends the call before the lines matter.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET is_inter_state = 1.5").ok());
  EXPECT_EQ(err("get_invoice", json{{"id", id}}.dump()), "not found: invoice");
}

TEST_F(ReadInvoices, RevokedDocumentsAreReadButNotListed) {
  const std::string id = add("sale", "2024-01-01");
  add("sale", "2024-01-02");
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET deleted_at = '2024-01-03T00:00:00+00:00' WHERE id = ?1", {id}).ok());
  json got = ok("get_invoice", json{{"id", id}}.dump());
  // get_invoice answers null here although the column was just set, so this field does not tell a
  // caller that a document is revoked.
  EXPECT_EQ(got["deleted_at"], nullptr);
  EXPECT_EQ(got["lines"].size(), 1u);
  EXPECT_EQ(numbers(json::object()), (std::vector<std::string>{"INV-0002"}));
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET deleted_at = '' WHERE id = ?1", {id}).ok());
  EXPECT_EQ(numbers(json::object()), (std::vector<std::string>{"INV-0002", "INV-0001"}));
}

TEST_F(ReadInvoices, ListFiltersAndSearch) {
  const std::string party = add_party("customer", "Meena Stores");
  add("sale", "2024-02-01", R"(,"party_name":"Meena Stores","party_gstin":"27ABCDE1234F1Z5","party_id":")" + party + R"(")");
  add("purchase", "2024-02-02", R"(,"party_name":"Ravi & Sons")");
  add("sale", "2024-02-03");
  add("estimate", "2024-02-04", R"(,"party_name":"50%_off")");

  EXPECT_EQ(numbers({{"docType", "sale"}}), (std::vector<std::string>{"INV-0002", "INV-0001"}));
  for (const json& all : {json("all"), json(""), json(nullptr)}) {
    EXPECT_EQ(numbers({{"docType", all}}).size(), 4u) << all.dump();
  }
  EXPECT_EQ(numbers(json::object()).size(), 4u);
  // The word "all" is matched exactly. In capitals it is taken as a document type, which no
  // document has.
  EXPECT_TRUE(numbers({{"docType", "ALL"}}).empty());
  EXPECT_TRUE(numbers({{"docType", "nothing"}}).empty());
  // The search is trimmed and ignores case, and it looks in the invoice number; the next two find
  // a match in the GSTIN and in the party name.
  EXPECT_EQ(numbers({{"search", " inv "}}), (std::vector<std::string>{"INV-0002", "INV-0001"}));
  EXPECT_EQ(numbers({{"search", "ABCDE"}}), (std::vector<std::string>{"INV-0001"}));
  EXPECT_EQ(numbers({{"search", "ravi"}}), (std::vector<std::string>{"PUR-0001"}));
  EXPECT_EQ(numbers({{"search", "   "}}).size(), 4u);
  EXPECT_EQ(numbers({{"docType", "sale"}, {"search", "meena"}}), (std::vector<std::string>{"INV-0001"}));
  // Both filters must hold at once: Meena's only document is a sale, so nothing is left among the
  // purchases.
  EXPECT_EQ(numbers({{"docType", "purchase"}, {"search", "meena"}}), std::vector<std::string>{});
  // "%" and "_" keep their LIKE meaning.
  EXPECT_EQ(numbers({{"search", "0%_"}}).size(), 4u);

  // Every list element has the summary fields and fixed values for the rest.
  json first = ok("list_invoices", R"({"docType":"sale","search":"meena"})")[0];
  // The summary carries the total tax of 21.24 but leaves cgst, sgst and round_off at 0.0, and
  // lines is empty although one was saved. Code that needs those figures has to call get_invoice.
  // The id is compared with itself, so it is not checked here.
  EXPECT_EQ(first, (json{{"id", first["id"]}, {"doc_type", "sale"}, {"invoice_number", "INV-0001"},
                         {"party_id", party}, {"party_name", "Meena Stores"}, {"party_gstin", "27ABCDE1234F1Z5"},
                         {"invoice_date", "2024-02-01"}, {"due_date", nullptr}, {"is_inter_state", false},
                         {"subtotal", 0.0}, {"discount_amount", 0.0}, {"taxable_amount", 118.0}, {"cgst", 0.0},
                         {"sgst", 0.0}, {"igst", 0.0}, {"total_tax", 21.24}, {"round_off", 0.0},
                         {"grand_total", 139.0}, {"paid_amount", 0.0}, {"balance_amount", 139.0}, {"profit", 0.0},
                         {"status", "unpaid"}, {"notes", nullptr}, {"terms", nullptr}, {"salesman", nullptr},
                         {"template_id", nullptr}, {"godown_id", nullptr}, {"source_doc_id", nullptr},
                         {"lines", json::array()}, {"deleted_at", nullptr}}));
}

TEST_F(ReadInvoices, NewestFirstAndAtMost500) {
  // Equal dates: the later creation first.
  int tick = 0;
  // Each reading of the clock is a second later than the last, so the creation times differ. The
  // lambda refers to the local tick, so the clock has to be reset before this test returns.
  set_clock_for_tests([&] { return TimePoint(std::chrono::seconds(1700000000 + ++tick)); });
  add("sale", "2024-03-01");
  add("sale", "2024-03-01");
  add("sale", "2024-02-01");
  set_clock_for_tests({});
  // INV-0003 was created last but has the oldest date, so it comes last: the date decides first,
  // and creation time only breaks ties.
  EXPECT_EQ(numbers(json::object()), (std::vector<std::string>{"INV-0002", "INV-0001", "INV-0003"}));

  // 498 rows with the three saved above make 501, one more than the limit. Their later date puts
  // them at indexes 0 to 497, which leaves just two places for the saved sales.
  ASSERT_TRUE(db::execute(conn(),
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 498) "
                          "INSERT INTO invoices (id, doc_type, invoice_number, invoice_date, created_at, updated_at) "
                          "SELECT 'x' || i, 'sale', 'X-' || i, '2024-04-01', 'c', 'c' FROM n")
                  .ok());
  auto all = numbers(json::object());
  ASSERT_EQ(all.size(), 500u);
  EXPECT_EQ(all[498], "INV-0002");
  EXPECT_EQ(all[499], "INV-0001");  // INV-0003, the oldest date, is cut
}

TEST_F(ReadInvoices, ListNeedsACompany) {
  **state_.conn.lock() = nullptr;
  // With the connection taken away the command answers an error, not an empty list.
  EXPECT_EQ(err("list_invoices"), "not found: no company is currently open");
}

}  // namespace
}  // namespace ledgora
