// save_invoice through the dispatcher: the worked cases compared field by
// field as read back, the input checks, numbering of saved documents,
// edits, estimates, goods receipts and purchase orders.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "commands/billing/billing_worked_cases.h"
#include "support/billing_fixture.h"
#include "support/payments_ledger.h"

namespace ledgora {
namespace {

using nlohmann::json;

// The type test comes first because get<std::string>() throws on a value that is no string, so
// null or a number simply gives false. The whole string must match: lower-case hex, version digit
// 4, and 8, 9, a or b at the start of the fourth group. The pattern is static, so it is compiled
// once.
bool is_uuid(const json& v) {
  static const std::regex re("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return v.is_string() && std::regex_match(v.get<std::string>(), re);
}

// The answer every worked case must give: the input's header unchanged, the
// worked figures, nulls for what the input leaves out.
json expected_document(const testing::WorkedCase& c, const json& input, const std::string& number) {
  // The input must have at least as many lines as the worked case, since indexing a const json
  // array past its end is undefined. Extra input lines would still show up, as the answer would
  // then hold more lines than this array.
  json lines = json::array();
  for (size_t i = 0; i < c.lines.size(); ++i) {
    const json& in = input["lines"][i];
    const testing::WorkedLine& w = c.lines[i];
    // The placeholder stands for the generated line id, which the test checks and overwrites
    // before comparing. The fallbacks are the defaults a line decodes to: without quantity it
    // counts as 1, without price, discount or tax rate as 0.
    lines.push_back({{"id", "<line id>"},
                     {"item_id", nullptr},
                     {"item_name", in["item_name"]},
                     {"hsn_sac", nullptr},
                     {"quantity", in.value("quantity", 1.0)},
                     {"unit", nullptr},
                     {"price", in.value("price", 0.0)},
                     {"discount_pct", in.value("discount_pct", 0.0)},
                     {"discount_amount", w.discount_amount},
                     {"gst_rate", in.value("gst_rate", 0.0)},
                     {"taxable_amount", w.taxable_amount},
                     {"cgst", w.cgst},
                     {"sgst", w.sgst},
                     {"igst", w.igst},
                     {"line_total", w.line_total},
                     {"variant_id", nullptr},
                     {"variant_name", nullptr}});
  }
  // The fixed nulls mean that a worked case may not name a party, a due date, notes, a godown or a
  // source document; one that does needs its value carried over here. Two json objects are
  // compared key by key, so the order of this list has no bearing on the result.
  return {{"id", "<id>"},
          {"doc_type", input["doc_type"]},
          {"invoice_number", number},
          {"party_id", nullptr},
          {"party_name", nullptr},
          {"party_gstin", nullptr},
          {"invoice_date", input["invoice_date"]},
          {"due_date", nullptr},
          {"is_inter_state", input.value("is_inter_state", false)},
          {"subtotal", c.subtotal},
          {"discount_amount", c.discount_amount},
          {"taxable_amount", c.taxable_amount},
          {"cgst", c.cgst},
          {"sgst", c.sgst},
          {"igst", c.igst},
          {"total_tax", c.total_tax},
          {"round_off", c.round_off},
          {"grand_total", c.grand_total},
          {"paid_amount", c.paid_amount},
          {"balance_amount", c.balance_amount},
          {"profit", c.profit},
          {"status", c.status},
          {"notes", nullptr},
          {"terms", nullptr},
          {"salesman", nullptr},
          {"template_id", nullptr},
          {"godown_id", nullptr},
          {"source_doc_id", nullptr},
          {"lines", lines},
          {"deleted_at", nullptr}};
}

// Adds nothing to the fixture but the suite's name. The tests count on books of their own, with
// numbering that begins at 0001 and tables that hold no documents.
class SaveInvoice : public testing::BillingFixture {};

TEST_F(SaveInvoice, WorkedCasesAsReadBack) {
  // The worked cases share one set of books, so numbers run on within each type: the second sale
  // is expected as INV-0002 even if a purchase came between.
  std::map<std::string, int> per_type;
  // Looked up with at(), which throws for a type not listed, so a worked case of another type
  // needs its prefix added here first.
  const std::map<std::string, std::string> prefix = {{"sale", "INV"}, {"purchase", "PUR"}};
  for (const testing::WorkedCase& c : testing::worked_cases()) {
    SCOPED_TRACE(c.name);
    const json input = json::parse(c.input);
    const std::string doc_type = input["doc_type"];
    char number[32];
    std::snprintf(number, sizeof number, "%s-%04d", prefix.at(doc_type).c_str(), ++per_type[doc_type]);

    json saved = save(c.input);
    ASSERT_TRUE(saved.is_object());
    EXPECT_TRUE(is_uuid(saved["id"]));
    const std::string id = saved["id"];
    // Generated ids differ on every run, so each is checked for its form and then replaced by the
    // placeholder that expected_document uses. The real id is copied beforehand because the reads
    // below need it.
    saved["id"] = "<id>";
    for (json& line : saved["lines"]) {
      EXPECT_TRUE(is_uuid(line["id"]));
      line["id"] = "<line id>";
    }
    // Comparing the whole object means that a key added to the answer, or one missing from it,
    // fails here as well as a wrong figure.
    EXPECT_EQ(saved, expected_document(c, input, number));

    // The key order of the answer is the record's, and get_invoice answers the same document.
    json again = ok("get_invoice", json{{"id", id}}.dump());
    // Gets the same placeholders as the saved answer, so the two compare equal on everything
    // except their ids.
    again["id"] = "<id>";
    for (json& line : again["lines"]) line["id"] = "<line id>";
    EXPECT_EQ(again, saved);

    // The unit cost is stored with each line though it is not answered.
    for (size_t i = 0; i < input["lines"].size(); ++i) {
      // Lines are matched by position: rowid order is taken as the order of the input, and OFFSET
      // picks the line at index i. An input line without cost_price must be stored with 0.
      EXPECT_EQ(f64("SELECT cost_price FROM invoice_lines WHERE invoice_id = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2",
                    {id, static_cast<int64_t>(i)}),
                input["lines"][i].value("cost_price", 0.0));
    }
  }
}

TEST_F(SaveInvoice, AnswerKeysInRecordOrder) {
  const std::string line = call("save_invoice",
                                R"({"input":{"doc_type":"sale","invoice_date":"2024-05-01","lines":[{"item_name":"Tea"}]}})");
  // The record's declared order, amounts with a fraction.
  EXPECT_NE(line.find(R"("doc_type":"sale","invoice_number":"INV-0001","party_id":null,"party_name":null,)"
                      R"("party_gstin":null,"invoice_date":"2024-05-01","due_date":null,"is_inter_state":false,)"
                      R"("subtotal":0.0,)"),
            std::string::npos)
      << line;
  // Tea was sent with a name alone, so this piece also pins the defaults as written out: quantity
  // 1.0 and price 0.0, with null for the texts left out.
  EXPECT_NE(line.find(R"("item_name":"Tea","hsn_sac":null,"quantity":1.0,"unit":null,"price":0.0,)"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(R"("source_doc_id":null,"lines":[)"), std::string::npos) << line;
  // The first closing brace ends the document and the second the surrounding answer, so deleted_at
  // must be the last key, after the lines.
  EXPECT_NE(line.find(R"(],"deleted_at":null}})"), std::string::npos) << line;
}

TEST_F(SaveInvoice, HeaderFieldsAreStoredUnchanged) {
  // The party has to exist, as a party_id that names no row breaks a foreign key and the save
  // fails.
  const std::string party = add_party("customer", "Asha Traders");
  const std::string godown = add_godown("Back room");
  // The blanks around party_name and notes, the empty terms and the blank source_doc_id are there
  // on purpose: trimming, or turning an empty text into null, would change what is read back.
  json input = {{"doc_type", "sale"},
                {"party_id", party},
                {"party_name", " Asha Traders "},
                {"party_gstin", "27ABCDE1234F1Z5"},
                {"invoice_date", "2024-05-02"},
                {"due_date", "2024-05-30"},
                {"notes", " thanks "},
                {"terms", ""},
                {"salesman", "Ravi"},
                {"template_id", "tpl-1"},
                {"godown_id", godown},
                {"source_doc_id", "  "},
                {"lines", {{{"item_name", "Soap"}, {"hsn_sac", "3401"}, {"unit", "PCS"}, {"variant_name", "Red"},
                            {"quantity", 2}, {"price", 10}}}}};
  json saved = save(input.dump());
  EXPECT_EQ(saved["party_id"], party);
  EXPECT_EQ(saved["party_name"], " Asha Traders ");
  EXPECT_EQ(saved["party_gstin"], "27ABCDE1234F1Z5");
  EXPECT_EQ(saved["due_date"], "2024-05-30");
  EXPECT_EQ(saved["notes"], " thanks ");
  // An empty text stays an empty text; null is kept for fields the input leaves out.
  EXPECT_EQ(saved["terms"], "");
  EXPECT_EQ(saved["salesman"], "Ravi");
  EXPECT_EQ(saved["template_id"], "tpl-1");
  EXPECT_EQ(saved["godown_id"], godown);
  EXPECT_EQ(saved["source_doc_id"], "  ");  // stored untrimmed
  const json& line = saved["lines"][0];
  EXPECT_EQ(line["hsn_sac"], "3401");
  EXPECT_EQ(line["unit"], "PCS");
  EXPECT_EQ(line["variant_name"], "Red");
  EXPECT_EQ(line["item_id"], nullptr);
  // A new document gets one and the same stamp in both columns. The queries need no WHERE because
  // this test saves a single invoice.
  EXPECT_EQ(text("SELECT created_at FROM invoices"), text("SELECT updated_at FROM invoices"));
  EXPECT_EQ(i64("SELECT COUNT(*) FROM invoices WHERE sync_id IS NULL AND deleted_at IS NULL AND print_count = 0"), 1);
}

// Each case is refused with its exact message and must leave the tables empty, which also gives
// the next case a clean start. The cases vary in where they fail: while decoding the input, in the
// checks on its fields, on looking up another document, or in the database.
TEST_F(SaveInvoice, InputChecksBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* input;
    const char* error;
  };
  const Case cases[] = {
      {"no lines", R"({"doc_type":"sale","invoice_date":"2024-01-01","lines":[]})",
       "invalid input: invoice must have at least one line"},
      {"no lines before a blank type", R"({"doc_type":" ","invoice_date":"","lines":[]})",
       "invalid input: invoice must have at least one line"},
      {"blank type", R"({"doc_type":" \u00a0","invoice_date":"2024-01-01","lines":[{"item_name":"x"}]})",
       "invalid input: doc_type is required"},
      {"blank date", R"({"doc_type":"sale","invoice_date":"\t","lines":[{"item_name":"x"}]})",
       "invalid input: invoice_date is required"},
      {"estimate with a source estimate",
       R"({"doc_type":"estimate","source_estimate_id":"e1","invoice_date":"2024-01-01","lines":[{"item_name":"x"}]})",
       "invalid input: an estimate can only be completed as a sale"},
      {"source estimate missing",
       R"({"doc_type":"sale","source_estimate_id":" nope ","invoice_date":"2024-01-01","lines":[{"item_name":"x"}]})",
       "not found: invoice"},
      {"goods receipt without a godown",
       R"({"doc_type":"grn","godown_id":"","invoice_date":"2024-01-01","lines":[{"item_name":"x"}]})",
       "invalid input: select a godown for goods receipt"},
      {"goods receipt of a missing order",
       R"({"doc_type":"grn","godown_id":"g","source_doc_id":"po-x","invoice_date":"2024-01-01","lines":[{"item_name":"x"}]})",
       "not found: invoice"},
      {"paid purchase order",
       R"({"doc_type":"purchase_order","paid_amount":10,"invoice_date":"2024-01-01","lines":[{"item_name":"x"}]})",
       "invalid input: purchase orders do not accept payment \u2014 receive stock via GRN first"},
      {"edit of a missing document",
       R"({"id":"missing","doc_type":"sale","invoice_date":"2024-01-01","lines":[{"item_name":"x"}]})",
       "not found: invoice"},
      {"a party id that names no party",
       R"({"doc_type":"sale","party_id":"","invoice_date":"2024-01-01","lines":[{"item_name":"x"}]})",
       "database error: FOREIGN KEY constraint failed"},
      {"a line without item_name",
       R"({"doc_type":"sale","invoice_date":"2024-01-01","lines":[{"item_id":"i1"}]})",
       "invalid args `input` for command `save_invoice`: missing field `item_name`"},
      {"payments null", R"({"doc_type":"sale","invoice_date":"2024-01-01","payments":null,"lines":[{"item_name":"x"}]})",
       "invalid args `input` for command `save_invoice`: invalid type: null, expected a sequence"},
      {"a flag given as 1",
       R"({"doc_type":"sale","invoice_date":"2024-01-01","is_inter_state":1,"lines":[{"item_name":"x"}]})",
       "invalid args `input` for command `save_invoice`: invalid type: integer `1`, expected a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(save_err(c.input), c.error);
    EXPECT_EQ(count("invoices"), 0);
    EXPECT_EQ(count("invoice_lines"), 0);
    // A refused save may not use up a number, or the next document would leave a gap in the
    // sequence. This holds for the foreign key case as well, where the database itself refuses the
    // row.
    EXPECT_EQ(count("doc_counters"), 0);
    EXPECT_EQ(count("payments"), 0);
  }
}

TEST_F(SaveInvoice, NoCompanyOpen) {
  **state_.conn.lock() = nullptr;
  // The input is valid, so the answer can only come from the missing connection.
  EXPECT_EQ(save_err(R"({"doc_type":"sale","invoice_date":"2024-01-01","lines":[{"item_name":"x"}]})"),
            "not found: no company is currently open");
  // The input checks come first.
  EXPECT_EQ(save_err(R"({"doc_type":"sale","invoice_date":"2024-01-01","lines":[]})"),
            "invalid input: invoice must have at least one line");
  EXPECT_EQ(err("get_invoice", R"({"id":"x"})"), "not found: no company is currently open");
}

TEST_F(SaveInvoice, MinimalInputDecodesToItsDefaults) {
  // Price is left out, so the line comes to 2 x 0 = 0 and nothing is due, which is why the status
  // below is "paid" without any payment. An unknown key is passed over, not refused.
  json saved = save(R"({"doc_type":"estimate","invoice_date":"2024-01-01","billDiscountAmount":50,
                         "id":"","lines":[{"item_name":"Only a name","quantity":2}]})");
  EXPECT_EQ(saved["invoice_number"], "EST-0001");  // an empty id is a new document
  EXPECT_EQ(saved["discount_amount"], 0.0);         // the camel-case key is ignored
  EXPECT_EQ(saved["lines"][0]["quantity"], 2.0);
  EXPECT_EQ(saved["status"], "paid");               // grand total 0
}

TEST_F(SaveInvoice, PaymentsTakenAtBilling) {
  struct Case {
    const char* name;
    const char* doc_type;
    // Pasted into the input between two commas, so it must be one or more complete members without
    // a comma at either end.
    const char* payment;  // the payment part of the input
    double price;
    std::vector<std::pair<std::string, double>> recorded;  // (mode, amount) in order
    const char* payment_type;
  };
  // Scaling worked out: 400 + 300 = 700 against a total of 559 gives 400 x 559 / 700 = 319.43 and
  // 300 x 559 / 700 = 239.57, together 559 again. A payment mode left out becomes cash, but one
  // made of blanks is trimmed to an empty text and stored so. The direction follows the document
  // type: sales, purchase returns and estimates take money in, purchases and sale returns pay it
  // out.
  const Case cases[] = {
      {"splits above the total are scaled", "sale",
       R"("payments":[{"mode":"cash","amount":400},{"mode":"upi","amount":300}])", 559,
       {{"cash", 319.43}, {"upi", 239.57}}, "in"},
      {"splits below the total", "sale",
       R"("payments":[{"mode":"cash","amount":300},{"mode":"card","amount":200}])", 1000,
       {{"cash", 300}, {"card", 200}}, "in"},
      {"splits win over paid_amount", "sale", R"("payments":[{"mode":"cash","amount":100}],"paid_amount":500)", 1000,
       {{"cash", 100}}, "in"},
      {"paid_amount alone is cash", "sale", R"("paid_amount":100)", 1000, {{"cash", 100}}, "in"},
      {"a trimmed payment mode", "sale", R"("paid_amount":100,"payment_mode":" upi ")", 1000, {{"upi", 100}}, "in"},
      {"a blank payment mode", "sale", R"("paid_amount":100,"payment_mode":"  ")", 1000, {{"", 100}}, "in"},
      {"nothing paid", "sale", R"("paid_amount":0)", 1000, {}, "in"},
      {"a purchase pays out", "purchase", R"("payments":[{"mode":"bank","amount":1000}])", 1000, {{"bank", 1000}},
       "out"},
      {"a sale return pays out", "sale_return", R"("paid_amount":50)", 1000, {{"cash", 50}}, "out"},
      {"a purchase return takes in", "purchase_return", R"("paid_amount":50)", 1000, {{"cash", 50}}, "in"},
      {"an estimate takes in", "estimate", R"("paid_amount":50)", 1000, {{"cash", 50}}, "in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // std::to_string writes 559 as 559.000000, which JSON reads as the same number.
    const std::string input = std::string(R"({"doc_type":")") + c.doc_type +
                              R"(","invoice_date":"2024-06-01",)" + c.payment +
                              R"(,"lines":[{"item_name":"Thing","price":)" + std::to_string(c.price) + "}]}";
    const json saved = save(input);
    const std::string id = saved["id"];
    // The join finds payments through their allocations to this document, so one saved without an
    // allocation would be missing from the rows. Rowid order gives the order in which the splits
    // were recorded. The IS NULL columns read as 1 when the field is empty.
    auto rows = db::query_all_rows(
        conn(),
        "SELECT p.mode, p.amount, p.payment_type, p.party_id IS NULL, p.reference IS NULL, p.payment_date, p.notes, "
        "p.updated_at IS NULL AND p.sync_id IS NULL AND p.deleted_at IS NULL, a.amount FROM payments p "
        "JOIN payment_allocations a ON a.payment_id = p.id WHERE a.invoice_id = ?1 ORDER BY p.rowid",
        {id}, [](const db::Row& r) -> Result<json> {
          return json{LG_TRY(r.read_text(0)), LG_TRY(r.read_f64(1)), LG_TRY(r.read_text(2)),
                      LG_TRY(r.read_i64(3)),  LG_TRY(r.read_i64(4)), LG_TRY(r.read_text(5)),
                      LG_TRY(r.read_text(6)), LG_TRY(r.read_i64(7)), LG_TRY(r.read_f64(8))};
        });
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    // Stops the test on a different count, since the loop below indexes c.recorded by row. For
    // "nothing paid" it requires that there is no allocated payment at all, not one of 0.
    ASSERT_EQ(rows->size(), c.recorded.size());
    double paid = 0;
    for (size_t i = 0; i < rows->size(); ++i) {
      const json& r = (*rows)[i];
      // The same amount is expected for the payment and for its allocation, so each payment is
      // allocated in full. The extra parentheses are needed: without them the commas inside the
      // braces would split the macro's arguments.
      EXPECT_EQ(r, (json{c.recorded[i].first, c.recorded[i].second, c.payment_type, 1, 1, "2024-06-01",
                         "Invoice payment", 1, c.recorded[i].second}));
      paid += c.recorded[i].second;
    }
    // Rounded to two decimals, because a sum such as 319.43 + 239.57 need not come out as exactly
    // 559 in floating point.
    EXPECT_EQ(saved["paid_amount"], std::round(paid * 100) / 100);
    // Allocations go first because they refer to the payments. The invoices stay, which does no
    // harm as the query above selects by the id of the document just saved.
    ASSERT_TRUE(db::execute(conn(), "DELETE FROM payment_allocations").ok());
    ASSERT_TRUE(db::execute(conn(), "DELETE FROM payments").ok());
  }
}

TEST_F(SaveInvoice, EditKeepsNumberCreationAndPayments) {
  const std::string party = add_party("customer", "Meena");
  // 1000 billed less 500 paid leaves the party owing 500, the figure the edit has to take back
  // before it applies its own.
  json first = save(R"({"doc_type":"sale","party_id":")" + party +
                    R"(","invoice_date":"2024-06-01","paid_amount":500,"lines":[{"item_name":"A","price":1000}]})");
  const std::string id = first["id"];
  const std::string created = text("SELECT created_at FROM invoices WHERE id = ?1", {id});
  EXPECT_EQ(f64("SELECT balance FROM parties WHERE id = ?1", {party}), 500);

  // The edit changes the date, the lines and the amount paid at once: 800 + 100 = 900, less 200
  // paid, leaves 700 due. The input carries no number, so the one expected below must come from
  // the stored document.
  json edited = save(R"({"id":")" + id + R"(","doc_type":"sale","party_id":")" + party +
                     R"(","invoice_date":"2024-06-02","paid_amount":200,"lines":[{"item_name":"B","price":800},
                        {"item_name":"C","price":100}]})");
  EXPECT_EQ(edited["id"], id);
  EXPECT_EQ(edited["invoice_number"], "INV-0001");
  EXPECT_EQ(edited["invoice_date"], "2024-06-02");
  EXPECT_EQ(edited["grand_total"], 900.0);
  EXPECT_EQ(edited["paid_amount"], 200.0);
  EXPECT_EQ(edited["balance_amount"], 700.0);
  EXPECT_EQ(edited["status"], "partial");
  ASSERT_EQ(edited["lines"].size(), 2u);
  EXPECT_EQ(edited["lines"][0]["item_name"], "B");
  EXPECT_EQ(edited["lines"][1]["item_name"], "C");
  // The edit replaces the lines: the first version's one line is gone and the two new ones stand
  // alone.
  EXPECT_EQ(count("invoice_lines"), 2);
  EXPECT_EQ(text("SELECT created_at FROM invoices WHERE id = ?1", {id}), created);
  // The payment taken at billing follows the edit: one payment of 200, allocated in full.
  EXPECT_EQ(count("payments"), 1);
  EXPECT_EQ(f64("SELECT amount FROM payments"), 200);
  EXPECT_EQ(f64("SELECT amount FROM payment_allocations"), 200);
  // Balance: +500 reversed, +700 applied.
  EXPECT_EQ(f64("SELECT balance FROM parties WHERE id = ?1", {party}), 700);
  // Still 2 after two saves, as the edit took no number from the counter.
  EXPECT_EQ(i64("SELECT next_number FROM doc_counters WHERE doc_type = 'sale'"), 2);

  // A change of type keeps the number too.
  json as_estimate = save(R"({"id":")" + id +
                          R"(","doc_type":"estimate","invoice_date":"2024-06-02","lines":[{"item_name":"B"}]})");
  EXPECT_EQ(as_estimate["invoice_number"], "INV-0001");
  EXPECT_EQ(as_estimate["doc_type"], "estimate");
  // The 700 is taken back and nothing is put in its place, since an estimate owes nothing and this
  // edit names no party.
  EXPECT_EQ(f64("SELECT balance FROM parties WHERE id = ?1", {party}), 0);
}

// The two commands answer differently for the same damaged row. SQLite makes this possible by
// storing 'abc' as text even in a numeric column, so the fault appears when the line is read.
TEST_F(SaveInvoice, EditOfAnUnreadableDocumentIsNotFound) {
  const std::string party = add_party("customer", "Meena");
  json sale = save(R"({"doc_type":"sale","party_id":")" + party +
                   R"(","invoice_date":"2024-06-01","lines":[{"item_name":"A","price":100}]})");
  const std::string id = sale["id"];
  // A stored line whose price is no number: get_invoice reports the line read as a database error...
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoice_lines SET price = 'abc'").ok());
  // rfind with position 0 tests for a prefix, which leaves the rest of the database's message
  // open.
  EXPECT_EQ(err("get_invoice", json{{"id", id}}.dump()).rfind("database error: ", 0), 0u);
  // ...while an edit that cannot read the stored document is not found "invoice" and writes nothing.
  EXPECT_EQ(save_err(R"({"id":")" + id + R"(","doc_type":"sale","party_id":")" + party +
                     R"(","invoice_date":"2024-06-02","lines":[{"item_name":"B","price":5}]})"),
            "not found: invoice");
  // The sale stands as first saved: 100 in total, 100 owed and line A. Had the edit reversed or
  // replaced anything before failing, one of these would differ.
  EXPECT_EQ(f64("SELECT grand_total FROM invoices"), 100);
  EXPECT_EQ(f64("SELECT balance FROM parties"), 100);
  EXPECT_EQ(text("SELECT item_name FROM invoice_lines"), "A");
}

TEST_F(SaveInvoice, EditOfARevokedInvoiceIsRefused) {
  const std::string item = add_item("Rice 1kg", 10);
  const std::string party = add_party("customer", "Meena");
  json sale = save(R"({"doc_type":"sale","party_id":")" + party + R"(","invoice_date":"2024-06-01",
                       "lines":[{"item_id":")" + item + R"(","item_name":"Rice 1kg","quantity":2,"price":50}]})");
  const std::string id = sale["id"];
  // Revoked as the revocation leaves it: effects reversed, deleted_at stamped.
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET stock_qty = 10").ok());
  // The sale of 2 x 50 left a stock of 8 and a balance of 100; both are put back by hand, so a
  // second reversal would show as a stock of 12 or a balance of -100.
  ASSERT_TRUE(db::execute(conn(), "UPDATE parties SET balance = 0").ok());
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET deleted_at = '2024-06-01T10:00:00+00:00'").ok());
  // Counted after the setup, so the refused edit must add no movement of its own.
  const int64_t movements = count("stock_movements");

  // Asks for 3 where the stored line has 2, so that an edit carried out in spite of the stamp
  // would show in the stored quantity.
  EXPECT_EQ(save_err(R"({"id":")" + id + R"(","doc_type":"sale","party_id":")" + party +
                     R"(","invoice_date":"2024-06-01","lines":[{"item_id":")" + item +
                     R"(","item_name":"Rice 1kg","quantity":3,"price":50}]})"),
            "invalid input: this invoice is revoked \u2014 restore it first");
  EXPECT_EQ(f64("SELECT stock_qty FROM items"), 10);
  EXPECT_EQ(f64("SELECT balance FROM parties"), 0);
  EXPECT_EQ(count("stock_movements"), movements);
  EXPECT_EQ(f64("SELECT quantity FROM invoice_lines"), 2);

  // An empty stamp is not a revocation.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET deleted_at = ''").ok());
  json edited = save(R"({"id":")" + id + R"(","doc_type":"sale","invoice_date":"2024-06-01",
                         "lines":[{"item_name":"Free text"}]})");
  EXPECT_EQ(edited["lines"][0]["item_name"], "Free text");
}

TEST_F(SaveInvoice, SaleCompletesAnEstimate) {
  const std::string party = add_party("customer", "Meena");
  json estimate = save(R"({"doc_type":"estimate","party_id":")" + party +
                       R"(","invoice_date":"2024-06-01","lines":[{"item_name":"A","price":100},{"item_name":"B"}]})");
  const std::string estimate_id = estimate["id"];
  // The input's own lines make the sale, so the estimate's line B is not carried over. The
  // estimate is named in source_estimate_id, and the answer gives it back as source_doc_id.
  json sale = save(R"({"doc_type":"sale","source_estimate_id":")" + estimate_id + R"(","party_id":")" + party +
                   R"(","invoice_date":"2024-06-02","lines":[{"item_name":"A","price":100}]})");
  EXPECT_EQ(sale["source_doc_id"], estimate_id);
  EXPECT_EQ(sale["invoice_number"], "INV-0001");
  EXPECT_EQ(i64("SELECT COUNT(*) FROM invoices WHERE id = ?1", {estimate_id}), 0);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = ?1", {estimate_id}), 0);
  // The 100 is the sale's alone, since an estimate puts nothing on the party's balance.
  EXPECT_EQ(f64("SELECT balance FROM parties"), 100);

  // The estimate is gone: editing the sale with the same source now fails, and writes nothing.
  const std::string sale_id = sale["id"];
  // The source is looked up on an edit as well as on a new sale, so a client that sends the old
  // source_estimate_id again is refused.
  EXPECT_EQ(save_err(R"({"id":")" + sale_id + R"(","doc_type":"sale","source_estimate_id":")" + estimate_id +
                     R"(","invoice_date":"2024-06-02","lines":[{"item_name":"A","price":5}]})"),
            "not found: invoice");
  EXPECT_EQ(f64("SELECT grand_total FROM invoices"), 100);

  // A source that is a sale is refused.
  EXPECT_EQ(save_err(R"({"doc_type":"sale","source_estimate_id":")" + sale_id +
                     R"(","invoice_date":"2024-06-02","lines":[{"item_name":"A"}]})"),
            "invalid input: the source document is no longer an estimate");
}

TEST_F(SaveInvoice, TheSaleCompletingAnEstimateTakesItsAdvance) {
  const std::string party = add_party("customer", "Meena");
  // An estimate may take money, though it owes nothing itself. The 20 paid here must reach the
  // sale when the estimate is deleted.
  json estimate = save(R"({"doc_type":"estimate","party_id":")" + party +
                       R"(","invoice_date":"2024-06-01","paid_amount":20,"lines":[{"item_name":"A","price":100}]})");
  json sale = save(R"({"doc_type":"sale","party_id":")" + party + R"(","source_estimate_id":")" +
                   estimate["id"].get<std::string>() +
                   R"(","invoice_date":"2024-06-02","paid_amount":30,"lines":[{"item_name":"A","price":100}]})");
  // The advance of 20 and the 30 paid at billing add up; neither replaces the other. They remain
  // two payments, both allocated to the sale, and leave 100 - 50 = 50 due.
  EXPECT_EQ(sale["paid_amount"], 50.0);
  EXPECT_EQ(sale["balance_amount"], 50.0);
  EXPECT_EQ(count("invoices"), 1);
  EXPECT_EQ(count("payments"), 2);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM payment_allocations WHERE invoice_id = ?1", {sale["id"].get<std::string>()}), 2);
  EXPECT_EQ(f64("SELECT balance FROM parties WHERE id = ?1", {party}), 50);
  EXPECT_TRUE(testing::books_consistent(conn()));

  // A sale with less due than the advance takes what fits; the rest stays the party's, unallocated, and
  // outlives the sale.
  json small = save(R"({"doc_type":"estimate","party_id":")" + party +
                    R"(","invoice_date":"2024-06-03","paid_amount":80,"lines":[{"item_name":"A","price":100}]})");
  // The sale's own 40 counts first, which leaves 60 - 40 = 20 for the advance. The other 60 of the
  // 80 stays unallocated.
  json paid_sale = save(R"({"doc_type":"sale","party_id":")" + party + R"(","source_estimate_id":")" +
                        small["id"].get<std::string>() +
                        R"(","invoice_date":"2024-06-03","paid_amount":40,"lines":[{"item_name":"A","price":60}]})");
  EXPECT_EQ(paid_sale["paid_amount"], 60.0);
  EXPECT_EQ(paid_sale["status"], "paid");
  // Payments taken at billing carry the note "Invoice payment", so a null note picks out the
  // advance, which no longer counts as part of any one bill.
  EXPECT_EQ(f64("SELECT amount FROM payment_allocations WHERE invoice_id = ?1 AND payment_id IN (SELECT id FROM "
                "payments WHERE notes IS NULL)",
                {paid_sale["id"].get<std::string>()}),
            20);
  EXPECT_EQ(f64("SELECT balance FROM parties WHERE id = ?1", {party}), -10);  // 50, then 60 owed, 120 paid
  EXPECT_TRUE(testing::books_consistent(conn()));
  // Deleting takes back the sale's 60 and its own payment of 40, so -10 - 60 + 40 = -30. The
  // advance of 80 stays in full, including the 20 that had been allocated.
  ok("delete_invoice", nlohmann::json{{"id", paid_sale["id"]}}.dump());
  EXPECT_EQ(f64("SELECT balance FROM parties WHERE id = ?1", {party}), -30);  // 100 owed, 130 paid
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(SaveInvoice, GoodsReceiptAndPurchaseOrder) {
  const std::string godown = add_godown("Warehouse 2");
  const std::string item = add_item("Flour", 0);
  // A paid_amount of 0 is accepted on a purchase order; it is an amount above 0, such as the 10 in
  // the input checks, that is refused.
  json order = save(R"({"doc_type":"purchase_order","invoice_date":"2024-06-01","paid_amount":0,
                        "lines":[{"item_id":")" + item + R"(","item_name":"Flour","quantity":5,"price":40}]})");
  EXPECT_EQ(order["invoice_number"], "PO-0001");
  // Ordering moves no stock. The 5 counted further down must therefore come from the goods
  // receipt.
  EXPECT_EQ(count("stock_movements"), 0);
  const std::string order_id = order["id"];

  json estimate = save(R"({"doc_type":"estimate","invoice_date":"2024-06-01","lines":[{"item_name":"x"}]})");
  const std::string estimate_id = estimate["id"];
  // The estimate exists, so this reaches the check on the source's type and not the one for a
  // missing document.
  EXPECT_EQ(save_err(R"({"doc_type":"grn","godown_id":")" + godown + R"(","source_doc_id":")" + estimate_id +
                     R"(","invoice_date":"2024-06-02","lines":[{"item_name":"x"}]})"),
            "invalid input: source document is not a purchase order");

  // The order id is sent with a blank on each side. The lookup has to trim it to find the order,
  // while the stored value keeps the blanks.
  json receipt = save(R"({"doc_type":"grn","godown_id":")" + godown + R"(","source_doc_id":" )" + order_id +
                      R"( ","invoice_date":"2024-06-02","lines":[{"item_id":")" + item +
                      R"(","item_name":"Flour","quantity":5,"price":40}]})");
  // Number 0001 also shows that the receipt refused above used up no number.
  EXPECT_EQ(receipt["invoice_number"], "GRN-0001");
  EXPECT_EQ(receipt["source_doc_id"], " " + order_id + " ");
  EXPECT_EQ(f64("SELECT stock_qty FROM items"), 5);
  EXPECT_EQ(f64("SELECT SUM(change_qty) FROM stock_movements WHERE godown_id = ?1", {godown}), 5);

  // A source made of blanks is not checked.
  json blank_source = save(R"({"doc_type":"grn","godown_id":")" + godown +
                           R"(","source_doc_id":"   ","invoice_date":"2024-06-02","lines":[{"item_name":"x"}]})");
  EXPECT_EQ(blank_source["invoice_number"], "GRN-0002");
}

// Types are compared with their case, so "Sale" is an unknown type: it is saved and numbered under
// DOC, but has none of a sale's effects on stock, balance or profit.
TEST_F(SaveInvoice, CapitalisedTypeIsAnyOtherText) {
  const std::string item = add_item("Rice", 1);
  const std::string party = add_party("customer", "Meena");
  // Asks for 5 with 1 in stock, so a stock movement for this type could not go unnoticed. The
  // amount of 5 x 10 = 50 would likewise show on the party's balance.
  json saved = save(R"({"doc_type":"Sale","party_id":")" + party + R"(","invoice_date":"2024-06-01",
                        "lines":[{"item_id":")" + item + R"(","item_name":"Rice","quantity":5,"price":10}]})");
  EXPECT_EQ(saved["invoice_number"], "DOC-0001");
  EXPECT_EQ(saved["profit"], 0.0);
  EXPECT_EQ(f64("SELECT stock_qty FROM items"), 1);
  EXPECT_EQ(f64("SELECT balance FROM parties"), 0);
  EXPECT_EQ(count("stock_movements"), 0);
}

}  // namespace
}  // namespace ledgora
