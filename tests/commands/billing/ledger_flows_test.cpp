// Every command that writes stock or money, in short flows through the
// dispatcher, with the shop's stored figures checked against its ledger
// after every step: stock against movements, balances against documents and
// payments, paid amounts against allocations.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "commands/settings/shop_users.h"
#include "support/ledger_invariant.h"
#include "support/payments_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Declared ahead because the types depend on each other in a ring: a Step takes a LedgerFlow, a
// Flow holds Steps, and LedgerFlow needs the complete Flow as its test parameter. A reference in
// the function signature is all that Step needs at this point.
class LedgerFlow;
using Step = std::function<void(LedgerFlow&)>;

// One row of the table below. GoogleTest runs each row as a separate test with a new fixture
// object, so the keys used in one flow never reach another.
struct Flow {
  // Shown in failure messages and turned into the test's name, so it must stay distinct from the
  // other rows even after punctuation and spaces become underscores.
  const char* name;
  // Run in order on the same fixture. A step that holds only expectations also counts in the step
  // number of a failure message, and the ledger is checked after it too.
  std::vector<Step> steps;
};

// Gives the flows a small vocabulary in which records are named by short keys instead of generated
// ids. The using-declarations below make the inherited helpers public, because the steps are
// lambdas outside the class and could not call protected members.
class LedgerFlow : public testing::PaymentsFixture, public ::testing::WithParamInterface<Flow> {
 protected:
  // The iteration count is lowered before the credentials are stored, so the setting is already in
  // place when they are written. The name and password must match those in revoke_args, or the
  // revoke steps cannot succeed.
  void SetUp() override {
    PaymentsFixture::SetUp();
    commands::set_org_admin_hash_iterations_for_tests(1000);
    ASSERT_TRUE(commands::store_org_admin_credentials("owner@shop.in", "s3cret").ok());
  }
  // GoogleTest calls this even when the ASSERT in SetUp fails, so the changed iteration setting
  // does not stay on for later tests in the same process.
  void TearDown() override { commands::set_org_admin_hash_iterations_for_tests(0); }

 public:
  using PaymentsFixture::call;
  using PaymentsFixture::count;
  using PaymentsFixture::invoice;
  using PaymentsFixture::ok;
  using PaymentsFixture::text;

  // Key to stored id, with one namespace for items, variants, parties, documents, payments and
  // godowns. A key used twice in a flow overwrites the first id. Lookups use at(), so a step that
  // names something not yet created throws instead of sending an empty id.
  std::map<std::string, std::string> id;
  // The last JSON sent for each document made by doc(), including its id. edit() starts from it,
  // so a document created by another command, such as a converted estimate, has no entry and
  // cannot be edited through edit().
  std::map<std::string, json> input;

  // An item through save_item with its opening stock (a movement).
  void item(const std::string& key, double opening, bool allow_negative = false) {
    // The key is also the item's name, which lets doc() use the same word for both the id lookup
    // and the line's item_name.
    json saved = ok("save_item", json{{"item",
                                       {{"name", key},
                                        {"opening_stock", opening},
                                        {"sale_price", 100},
                                        {"allow_negative_stock", allow_negative}}}}
                                     .dump());
    id[key] = saved.value("id", "");
  }
  // A positive opening balance is money the party owes the shop, a negative one money the shop
  // owes the party, as with the supplier opened at -100.
  void party(const std::string& key, double opening = 0, const std::string& type = "customer") {
    id[key] = add_party(type, key, opening);
  }
  // A document: `lines` of (item key or "" for a plain line, quantity, price).
  void doc(const std::string& key, const std::string& doc_type, const std::string& party_key,
           const std::vector<std::tuple<std::string, double, double>>& lines, double paid = 0,
           const json& extra = json::object()) {
    // Extra fields are merged in last, so these are only defaults: a flow can override the date,
    // the paid amount or the lines.
    json in = {{"doc_type", doc_type}, {"invoice_date", "2024-04-01"}, {"paid_amount", paid}};
    // An empty party key leaves party_id out altogether, which gives a sale to nobody in
    // particular, as in the batches flow.
    if (!party_key.empty()) in["party_id"] = id.at(party_key);
    in["lines"] = json::array();
    for (const auto& [item_key, qty, price] : lines) {
      // A plain line carries no item_id, so a flow about money alone needs no item and has no
      // stock to follow.
      json line = {{"item_name", item_key.empty() ? "Goods" : item_key}, {"quantity", qty}, {"price", price}};
      if (!item_key.empty()) line["item_id"] = id.at(item_key);
      in["lines"].push_back(line);
    }
    // update() replaces whole top-level values and does not merge arrays. An extra with "lines"
    // therefore discards the lines built above, which is why flows that need a variant or a
    // discount pass an empty L and give the lines here.
    in.update(extra);
    json saved = save(in.dump());
    id[key] = saved.value("id", "");
    // Added only after the first save: the first call has to create the document, while later
    // calls by edit() must carry the id to change that same document.
    in["id"] = id[key];
    input[key] = in;
  }
  // save_invoice again with the stored input changed by `patch`; as the
  // edit form does, it sends the paid amount the document shows.
  void edit(const std::string& key, const json& patch) {
    // Works on a copy, so the stored input changes only after the save has been made.
    json in = input.at(key);
    // Drops a split by modes from an earlier save, which would otherwise go out again beside the
    // paid amount. A patch can still bring in a new split, since it is applied afterwards.
    in.erase("payments");
    // Read from the stored document, not from the old input, because receipts allocated since then
    // count too. A bill saved with 5 paid and later given receipts of 40 and 25 sends 70 here.
    in["paid_amount"] = invoice(id.at(key))["paid_amount"];
    // Comes after the paid amount is filled in, so a paid_amount in the patch wins. Like the merge
    // in doc(), it replaces the whole lines array and not single lines.
    in.update(patch);
    save(in.dump());
    input[key] = in;
  }
  // Id and name change together, so that the document is not sent with one party's id and
  // another's name.
  void edit_party(const std::string& doc_key, const std::string& party_key) {
    edit(doc_key, {{"party_id", id.at(party_key)}, {"party_name", party_key}});
  }
  // Saves a payment on its own, apart from any document. Shares in `to` settle the named
  // documents; with none given the whole amount is an advance on the party's account. Type "out"
  // is money paid by the shop.
  void receive(const std::string& key, const std::string& party_key, double amount,
               const std::vector<std::pair<std::string, double>>& to = {}, const std::string& type = "in") {
    std::vector<std::pair<std::string, double>> allocations;
    for (const auto& [doc_key, share] : to) allocations.emplace_back(id.at(doc_key), share);
    id[key] = pay(type, id.at(party_key), amount, allocations).value("id", "");
  }
  void cmd(const std::string& name, const json& args) { ok(name, args.dump()); }
  // Returns text because call() takes its arguments as a string; the flow that goes through cmd()
  // parses it back. The base URL is on the loopback interface, so a request to it stays on this
  // machine.
  std::string revoke_args(const std::string& key) {
    return json{{"id", id.at(key)},
                {"username", "owner@shop.in"},
                {"password", "s3cret"},
                {"apiBaseUrl", "http://127.0.0.1:1"}}
        .dump();
  }
  // `stock` is the variant's full quantity, not a change. The first variant of an item with
  // opening stock takes its place: a Shirt opened at 10 stands at 3 once M is saved with 3.
  void variant(const std::string& key, const std::string& item_key, double stock) {
    id[key] = ok("save_item_variant",
                 json{{"itemId", id.at(item_key)}, {"name", key}, {"price", 100}, {"stockQty", stock}}.dump())
                  .value("id", "");
  }

  // An empty id asks for a new godown. The van flow passes "van" as the kind; the other flows use
  // plain warehouses.
  void godown(const std::string& key, const std::string& kind = "warehouse") {
    id[key] = ok("save_godown", json{{"godown", {{"id", ""}, {"name", key}, {"is_default", false},
                                                 {"godown_kind", kind}}}}
                                    .dump())
                  .value("id", "");
  }
  // For the `extra` argument of doc(). The id is looked up when the step runs, so the godown must
  // come from an earlier step.
  json godown_extra(const std::string& key) { return {{"godown_id", id.at(key)}}; }

  double item_stock(const std::string& key) { return stock(id.at(key)); }
  double variant_stock(const std::string& key) {
    // Reads the variant's own stored figure, which is kept apart from the item's: a sale of the
    // item without a variant lowers the item and leaves this alone.
    return db::query_one_row(conn(), "SELECT stock_qty FROM item_variants WHERE id = ?1", {id.at(key)}, db::f64_0)
        .value();
  }
  // What the movements put in the godown.
  double godown_stock(const std::string& godown_key, const std::string& item_key) {
    // Sums the movements instead of reading a stored figure, so it shows which godown a document
    // really moved. SUM over no rows is NULL, and COALESCE turns that into 0 for a godown the item
    // never entered.
    return db::query_one_row(conn(),
                             "SELECT COALESCE(SUM(change_qty), 0) FROM stock_movements WHERE godown_id = ?1 AND "
                             "item_id = ?2",
                             {id.at(godown_key), id.at(item_key)}, db::f64_0)
        .value();
  }
  // Positive when the party owes the shop and negative when the shop owes the party.
  double party_balance(const std::string& key) { return balance(id.at(key)); }
  json invoice_of(const std::string& key) { return invoice(id.at(key)); }

  // Steps change the database through the fixture, and the whole ledger is compared after each
  // one, so a failure names the step that broke it and not just the end result.
  void run(const Flow& flow) {
    for (size_t k = 0; k < flow.steps.size(); ++k) {
      flow.steps[k](*this);
      // A fatal assertion returns only from the function it is in, so the loop has to look for it
      // here. Failed EXPECTs in a step do not stop the flow.
      if (HasFatalFailure()) return;
      std::string wrong;
      // Joins every mismatch into one message, so a step that upsets both stock and balance shows
      // both.
      for (const std::string& m : testing::ledger_mismatches(conn())) wrong += "\n  " + m;
      EXPECT_TRUE(wrong.empty()) << flow.name << ", after step " << k + 1 << ":" << wrong;
      // Stops at the first bad step, since the same mismatch would most likely be reported again
      // after each later one.
      if (!wrong.empty()) return;
    }
  }
};

TEST_P(LedgerFlow, HoldsAfterEveryStep) { run(GetParam()); }

// GoogleTest finds this by argument-dependent lookup, so it must stay in Flow's namespace. Without
// it a failing parameter is printed as raw bytes.
void PrintTo(const Flow& flow, std::ostream* os) { *os << flow.name; }

using L = std::vector<std::tuple<std::string, double, double>>;

// The lambdas capture nothing; all they share goes through the fixture's maps and the database.
// Ids are therefore looked up when a step runs, which lets one step use what an earlier one
// created.
const Flow kFlows[] = {
    {"sale paid in part",
     {[](LedgerFlow& f) { f.item("Rice", 10); }, [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"Rice", 2, 100}}, 50); },
      [](LedgerFlow& f) {
        // 10 opening less 2 sold.
        EXPECT_EQ(f.item_stock("Rice"), 8);
        // 200 billed less the 50 taken with the sale.
        EXPECT_EQ(f.party_balance("Asha"), 150);
      }}},
    {"sale split over modes",
     {[](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) {
        // 400 in cash and 300 by UPI make 700 against a bill of 559. The status has to read "paid"
        // even though the modes add up to 141 more than the total.
        f.doc("s", "sale", "Asha", L{{"", 1, 559}}, 0,
              {{"payments", {{{"mode", "cash"}, {"amount", 400}}, {{"mode", "upi"}, {"amount", 300}}}}});
      },
      [](LedgerFlow& f) { EXPECT_EQ(f.invoice_of("s")["status"], "paid"); }}},
    {"purchase and purchase return",
     {[](LedgerFlow& f) { f.item("Oil", 0); }, [](LedgerFlow& f) { f.party("Sunrise", 0, "supplier"); },
      [](LedgerFlow& f) { f.doc("p", "purchase", "Sunrise", L{{"Oil", 10, 50}}, 200); },
      [](LedgerFlow& f) { f.doc("r", "purchase_return", "Sunrise", L{{"Oil", 4, 50}}); },
      [](LedgerFlow& f) {
        // 10 bought less 4 sent back.
        EXPECT_EQ(f.item_stock("Oil"), 6);
        // The purchase of 500 with 200 paid leaves -300, and the return of 200 brings it to -100:
        // the shop still owes the supplier 100.
        EXPECT_EQ(f.party_balance("Sunrise"), -100);
      }}},
    {"sale return paid out",
     {[](LedgerFlow& f) { f.item("Rice", 5); }, [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"Rice", 3, 100}}, 300); },
      [](LedgerFlow& f) { f.doc("r", "sale_return", "Asha", L{{"Rice", 1, 100}}, 100); }}},
    {"documents without balance effect",
     {[](LedgerFlow& f) { f.item("Rice", 5); }, [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("c", "challan", "Asha", L{{"Rice", 2, 100}}); },
      [](LedgerFlow& f) { f.doc("e", "estimate", "Asha", L{{"Rice", 2, 100}}, 50); },
      [](LedgerFlow& f) { f.doc("o", "purchase_order", "Asha", L{{"Rice", 2, 100}}); },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("e")}}); },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("c")}}); }}},
    {"edit of lines, type and total",
     {[](LedgerFlow& f) { f.item("Rice", 10); }, [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"Rice", 2, 100}}, 100); },
      [](LedgerFlow& f) {
        // The new quantity replaces the old one. The 2 already sold must come back before 5 go
        // out, so 10 ends at 5 and not at 3.
        f.edit("s", {{"lines", {{{"item_id", f.id.at("Rice")}, {"item_name", "Rice"}, {"quantity", 5},
                                 {"price", 100}}}}});
      },
      [](LedgerFlow& f) { EXPECT_EQ(f.item_stock("Rice"), 5); }}},
    {"payments saved on their own, allocated and deleted",
     {[](LedgerFlow& f) { f.party("Asha", 500); },
      [](LedgerFlow& f) { f.doc("a", "sale", "Asha", L{{"", 1, 300}}); },
      [](LedgerFlow& f) { f.doc("b", "sale", "Asha", L{{"", 1, 200}}, 20); },
      [](LedgerFlow& f) { f.receive("r", "Asha", 400, {{"a", 300}, {"b", 100}}); },
      [](LedgerFlow& f) { f.receive("adv", "Asha", 50); },
      [](LedgerFlow& f) { f.cmd("delete_payment", {{"id", f.id.at("r")}}); },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("b")}}); }}},
    {"an edit of a bill that payments saved on their own already cover",
     {[](LedgerFlow& f) { f.party("Ravi"); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Ravi", L{{"", 1, 70}}, 5); },
      [](LedgerFlow& f) { f.receive("c", "Ravi", 40, {{"s", 40}}); },
      [](LedgerFlow& f) { f.receive("h", "Ravi", 25, {{"s", 25}}); },
      [](LedgerFlow& f) { f.edit("s", {{"notes", "notes only"}}); },
      [](LedgerFlow& f) {
        // The 5 taken with the bill stays.
        EXPECT_EQ(f.ok("list_payments", json{{"partyId", f.id.at("Ravi")}}.dump()).size(), 3u);
        // The bill of 70 is covered by 5 + 40 + 25. The edit sends all 70 as paid, and taking that
        // as new money beside the two receipts would push the balance below zero.
        EXPECT_EQ(f.ok("get_party", json{{"id", f.id.at("Ravi")}}.dump())["balance"], 0.0);
      }}},
    {"an edit that lowers and one that raises the paid amount",
     {[](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"", 1, 500}}, 300); },
      [](LedgerFlow& f) { f.receive("r", "Asha", 100, {{"s", 100}}); },
      [](LedgerFlow& f) { f.edit("s", {{"paid_amount", 250}}); },  // shown 400: 150 off the 300 taken with it
      [](LedgerFlow& f) { EXPECT_EQ(f.invoice(f.id.at("s"))["paid_amount"], 250.0); },
      [](LedgerFlow& f) { f.edit("s", {{"paid_amount", 500}}); },  // 250 more taken with it
      [](LedgerFlow& f) {
        // After the cut to 250 the bill holds 150 of its own and the receipt's 100; the raise to
        // 500 brings its own part to 400.
        EXPECT_EQ(f.invoice(f.id.at("s"))["paid_amount"], 500.0);
        EXPECT_EQ(f.ok("get_party", json{{"id", f.id.at("Asha")}}.dump())["balance"], 0.0);
      }}},
    {"payment out to a supplier",
     {[](LedgerFlow& f) { f.party("Sunrise", -100, "supplier"); },
      [](LedgerFlow& f) { f.doc("p", "purchase", "Sunrise", L{{"", 1, 1000}}); },
      [](LedgerFlow& f) { f.receive("o", "Sunrise", 600, {{"p", 600}}, "out"); }}},
    {"revoke and restore",
     {[](LedgerFlow& f) { f.item("Rice", 10); }, [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"Rice", 4, 100}}, 100); },
      [](LedgerFlow& f) { f.receive("r", "Asha", 200, {{"s", 200}}); },
      [](LedgerFlow& f) { EXPECT_EQ(f.call("revoke_sale_invoice", f.revoke_args("s")), R"({"ok":null})"); },
      [](LedgerFlow& f) { EXPECT_EQ(f.item_stock("Rice"), 10); },
      [](LedgerFlow& f) { f.cmd("restore_sale_invoice", {{"id", f.id.at("s")}}); },
      [](LedgerFlow& f) { EXPECT_EQ(f.item_stock("Rice"), 6); }}},
    {"estimate converted without advance",
     {[](LedgerFlow& f) { f.item("Rice", 10); }, [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("e", "estimate", "Asha", L{{"Rice", 2, 100}}); },
      [](LedgerFlow& f) { f.cmd("convert_estimate_to_sale", {{"estimateId", f.id.at("e")}}); }}},
    {"stock adjustments",
     {[](LedgerFlow& f) { f.item("Rice", 10); },
      [](LedgerFlow& f) { f.cmd("adjust_stock", {{"itemId", f.id.at("Rice")}, {"changeQty", -3}}); },
      [](LedgerFlow& f) { f.cmd("adjust_stock", {{"itemId", f.id.at("Rice")}, {"changeQty", 7.5}}); }}},
    {"variants",
     {[](LedgerFlow& f) { f.item("Shirt", 0); }, [](LedgerFlow& f) { f.variant("M", "Shirt", 4); },
      [](LedgerFlow& f) { f.variant("L", "Shirt", 6); },
      [](LedgerFlow& f) { f.cmd("adjust_variant_stock", {{"variantId", f.id.at("M")}, {"changeQty", -1}}); },
      [](LedgerFlow& f) {
        // Saving an existing variant sets its stock instead of adding to it: L goes from 6 to 2,
        // and the item's total must fall by the same 4.
        f.cmd("save_item_variant",
              {{"id", f.id.at("L")}, {"itemId", f.id.at("Shirt")}, {"name", "L"}, {"price", 100}, {"stockQty", 2}});
      },
      [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) {
        // The lines come through `extra` because the tuples in L have no place for a variant_id.
        f.doc("s", "sale", "Asha", L{}, 0,
              {{"lines", {{{"item_id", f.id.at("Shirt")}, {"variant_id", f.id.at("M")}, {"item_name", "Shirt M"},
                           {"quantity", 2}, {"price", 100}}}}});
      },
      [](LedgerFlow& f) {
        // Two sizes by one colour make two variants of 3 each. Before this the item holds 5 (M at
        // 3, L at 2) less the 2 sold, so the next step expects 3 + 6 = 9.
        f.cmd("create_variant_matrix", {{"itemId", f.id.at("Shirt")}, {"sizes", {"S", "XL"}}, {"colours", {"Red"}},
                                        {"defaultStock", 3}});
      },
      [](LedgerFlow& f) { EXPECT_EQ(f.item_stock("Shirt"), 9); },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("s")}}); }}},
    {"godowns: purchase in, transfer, sale out of one",
     {[](LedgerFlow& f) { f.item("Oil", 0); }, [](LedgerFlow& f) { f.godown("Main"); },
      [](LedgerFlow& f) { f.godown("Branch"); }, [](LedgerFlow& f) { f.party("Sunrise", 0, "supplier"); },
      [](LedgerFlow& f) { f.doc("p", "purchase", "Sunrise", L{{"Oil", 20, 50}}, 0, f.godown_extra("Main")); },
      [](LedgerFlow& f) {
        // A transfer moves stock between godowns without changing the item's total. It gives
        // Branch the 5 that the later sale of 3 draws on, and the total becomes 20 - 3 + 4 = 21
        // after the goods receipt.
        f.cmd("create_stock_transfer", {{"transfer", {{"from_godown_id", f.id.at("Main")},
                                                      {"to_godown_id", f.id.at("Branch")},
                                                      {"transfer_date", "2024-04-02"},
                                                      {"lines", {{{"item_id", f.id.at("Oil")}, {"qty", 5}}}}}}});
      },
      [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"Oil", 3, 80}}, 40, f.godown_extra("Branch")); },
      [](LedgerFlow& f) { f.doc("g", "grn", "Sunrise", L{{"Oil", 4, 50}}, 0, f.godown_extra("Main")); },
      [](LedgerFlow& f) { EXPECT_EQ(f.item_stock("Oil"), 21); },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("s")}}); },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("g")}}); }}},
    {"an edit moves a bill's stock to its new godown and quantity",
     {[](LedgerFlow& f) { f.item("Oil", 0); }, [](LedgerFlow& f) { f.godown("Main"); },
      [](LedgerFlow& f) { f.godown("Branch"); }, [](LedgerFlow& f) { f.party("Sunrise", 0, "supplier"); },
      [](LedgerFlow& f) { f.doc("p", "purchase", "Sunrise", L{{"Oil", 20, 50}}, 0, f.godown_extra("Main")); },
      [](LedgerFlow& f) { f.doc("q", "purchase", "Sunrise", L{{"Oil", 10, 50}}, 0, f.godown_extra("Branch")); },
      [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"Oil", 3, 80}}, 0, f.godown_extra("Main")); },
      [](LedgerFlow& f) {
        // 20 bought into Main less the 3 sold from it; the sale must leave Branch at its 10.
        EXPECT_EQ(f.godown_stock("Main", "Oil"), 17);
        EXPECT_EQ(f.godown_stock("Branch", "Oil"), 10);
      },
      [](LedgerFlow& f) {
        // Godown and quantity change in one save, so the old 3 must return to Main while the new 4
        // leave Branch. Applying only the difference of 1 to either godown would leave both wrong.
        f.edit("s", {{"godown_id", f.id.at("Branch")},
                     {"lines", {{{"item_id", f.id.at("Oil")}, {"item_name", "Oil"}, {"quantity", 4}, {"price", 80}}}}});
      },
      [](LedgerFlow& f) {
        // 20 in Main again; 10 - 4 in Branch; the item holds both.
        EXPECT_EQ(f.godown_stock("Main", "Oil"), 20);
        EXPECT_EQ(f.godown_stock("Branch", "Oil"), 6);
        EXPECT_EQ(f.item_stock("Oil"), 26);
      },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("s")}}); },
      [](LedgerFlow& f) {
        // The 4 go back to Branch, where the edit took them from, and not to Main, where the sale
        // was first made.
        EXPECT_EQ(f.godown_stock("Branch", "Oil"), 10);
        EXPECT_EQ(f.item_stock("Oil"), 30);
      }}},
    {"an item with variants sold and adjusted without a variant",
     {[](LedgerFlow& f) { f.item("Shirt", 0); }, [](LedgerFlow& f) { f.variant("M", "Shirt", 4); },
      [](LedgerFlow& f) { f.variant("L", "Shirt", 6); }, [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"Shirt", 2, 100}}); },
      [](LedgerFlow& f) {
        // 4 + 6 in the variants, 2 out of the item itself.
        EXPECT_EQ(f.item_stock("Shirt"), 8);
        EXPECT_EQ(f.variant_stock("M"), 4);
      },
      [](LedgerFlow& f) { f.cmd("adjust_stock", {{"itemId", f.id.at("Shirt")}, {"changeQty", 3}}); },
      [](LedgerFlow& f) { EXPECT_EQ(f.item_stock("Shirt"), 11); },
      [](LedgerFlow& f) {
        // The line had no variant before, so the edit has to undo a movement of the item itself
        // and make a new one on M.
        f.edit("s", {{"lines", {{{"item_id", f.id.at("Shirt")}, {"variant_id", f.id.at("M")}, {"item_name", "Shirt M"},
                                 {"quantity", 1}, {"price", 100}}}}});
      },
      [](LedgerFlow& f) {
        // The 2 off the item come back; 1 goes out of M.
        EXPECT_EQ(f.variant_stock("M"), 3);
        // 11 before the edit, plus the 2 returned, less the 1 now sold.
        EXPECT_EQ(f.item_stock("Shirt"), 12);
      },
      [](LedgerFlow& f) { f.cmd("revoke_sale_invoice", json::parse(f.revoke_args("s"))); },
      [](LedgerFlow& f) {
        EXPECT_EQ(f.variant_stock("M"), 4);
        // 4 in M, 6 in L and the 3 added by the adjustment that named no variant.
        EXPECT_EQ(f.item_stock("Shirt"), 13);
      }}},
    {"van load and return",
     {[](LedgerFlow& f) { f.item("Soap", 0); }, [](LedgerFlow& f) { f.godown("Main"); },
      [](LedgerFlow& f) { f.godown("Van", "van"); }, [](LedgerFlow& f) { f.party("Sunrise", 0, "supplier"); },
      [](LedgerFlow& f) { f.doc("p", "purchase", "Sunrise", L{{"Soap", 10, 20}}, 200, f.godown_extra("Main")); },
      [](LedgerFlow& f) {
        // Loads 6 of the 10 into the van. It calls ok() and not cmd() because closing the dispatch
        // needs ids from the result.
        json d = f.ok("create_van_dispatch", json{{"dispatch", {{"warehouse_godown_id", f.id.at("Main")},
                                                                 {"van_godown_id", f.id.at("Van")},
                                                                 {"salesman", "Ravi"},
                                                                 {"dispatch_date", "2024-04-02"},
                                                                 {"lines", {{{"item_id", f.id.at("Soap")},
                                                                             {"qty_loaded", 6}}}}}}}
                                                   .dump());
        f.id["d"] = d.value("id", "");
        // The close command names a dispatch line by its own id, not by item, so that id is kept
        // as well.
        f.id["line"] = d["lines"][0].value("id", "");
      },
      [](LedgerFlow& f) {
        // Of the 6 loaded, 2 come back. The next step still expects 10 for the item, so neither
        // the loading nor the 4 not returned lower its total.
        f.cmd("close_van_dispatch",
              {{"input",
                {{"dispatch_id", f.id.at("d")}, {"lines", {{{"line_id", f.id.at("line")}, {"qty_returned", 2}}}}}}});
      },
      [](LedgerFlow& f) { EXPECT_EQ(f.item_stock("Soap"), 10); }}},
    {"batches taken by sales, edits and deletes",
     {[](LedgerFlow& f) { f.item("Rice", 10); },
      [](LedgerFlow& f) {
        // A single batch as large as the opening stock, so the sale of 4 and the challan of 1 have
        // just this one to draw from.
        f.cmd("save_item_batch", {{"batch", {{"id", ""}, {"item_id", f.id.at("Rice")}, {"batch_no", "B1"},
                                             {"expiry_date", "2025-01-01"}, {"qty", 10}}}});
      },
      [](LedgerFlow& f) { f.doc("s", "sale", "", L{{"Rice", 4, 30}}, 120); },
      [](LedgerFlow& f) { f.doc("c", "challan", "", L{{"Rice", 1, 30}}); },
      [](LedgerFlow& f) {
        // Halves the quantity, so the bill falls from 120 to 60 while edit() still sends the paid
        // amount stored on it. The challan's 1 must not be touched by this.
        f.edit("s",
               {{"lines", {{{"item_id", f.id.at("Rice")}, {"item_name", "Rice"}, {"quantity", 2}, {"price", 30}}}}});
      },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("c")}}); }}},
    {"a quantity scheme on a sale",
     {[](LedgerFlow& f) { f.item("Rice", 50); },
      [](LedgerFlow& f) {
        f.cmd("save_scheme", {{"scheme",
                               {{"id", ""}, {"name", "Bulk"}, {"scheme_type", "qty_discount"}, {"min_qty", 10},
                                {"discount_pct", 2}, {"is_active", true}, {"item_id", f.id.at("Rice")}}}});
      },
      [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) {
        // The line states the 2 percent itself, and its 12 is over the scheme's minimum of 10.
        // 1200 less 24 leaves 1176, of which 500 is paid.
        f.doc("s", "sale", "Asha", L{}, 500,
              {{"lines", {{{"item_id", f.id.at("Rice")}, {"item_name", "Rice"}, {"quantity", 12}, {"price", 100},
                           {"discount_pct", 2}}}}});
      }}},

    // What did not add up before.
    {"editing a sale's paid amount up and down",
     {[](LedgerFlow& f) { f.party("Asha"); }, [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"", 1, 200}}, 50); },
      [](LedgerFlow& f) { f.edit("s", {{"paid_amount", 150}}); },
      [](LedgerFlow& f) {
        // The edit sets the paid amount and does not add to it: 50 becomes 150, not 200.
        EXPECT_EQ(f.invoice_of("s")["paid_amount"], 150.0);
        EXPECT_EQ(f.party_balance("Asha"), 50);
      },
      [](LedgerFlow& f) { f.edit("s", {{"paid_amount", 20}}); },
      [](LedgerFlow& f) { f.edit("s", {{"paid_amount", 0}}); },
      [](LedgerFlow& f) { EXPECT_EQ(f.count("payments"), 0); },
      [](LedgerFlow& f) {
        // Brings a split back after the paid amount was taken down to 0. edit() sends that stored
        // 0 along, so the two modes are what must decide the new paid amount.
        f.edit("s", {{"payments", {{{"mode", "cash"}, {"amount", 100}}, {{"mode", "upi"}, {"amount", 50}}}}});
      },
      [](LedgerFlow& f) {
        // The inner query sorts by mode so that GROUP_CONCAT meets the rows in a steady order; the
        // amounts are floating point, hence the ".0".
        EXPECT_EQ(f.text("SELECT GROUP_CONCAT(mode || '=' || amount, ',') FROM (SELECT * FROM payments ORDER BY "
                         "mode)"),
                  "cash=100.0,upi=50.0");
      },
      [](LedgerFlow& f) { f.edit("s", {{"paid_amount", 200}}); },
      [](LedgerFlow& f) { EXPECT_EQ(f.invoice_of("s")["status"], "paid"); },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("s")}}); }}},
    {"editing the paid amount of a sale with a receipt against it",
     {[](LedgerFlow& f) { f.party("Asha"); }, [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"", 1, 500}}, 100); },
      [](LedgerFlow& f) { f.receive("r", "Asha", 150, {{"s", 150}}); },
      [](LedgerFlow& f) { f.edit("s", {{"paid_amount", 400}}); },
      [](LedgerFlow& f) {
        // The receipt keeps its 150, so the bill's own payment grows from 100 to 250. The next
        // edit asks for 50 and ends at 150: a bill's edit can take back its own payment but not a
        // receipt saved apart.
        EXPECT_EQ(f.invoice_of("s")["paid_amount"], 400.0);
        EXPECT_EQ(f.party_balance("Asha"), 100);
      },
      [](LedgerFlow& f) { f.edit("s", {{"paid_amount", 50}}); },
      [](LedgerFlow& f) { EXPECT_EQ(f.invoice_of("s")["paid_amount"], 150.0); },
      [](LedgerFlow& f) { f.edit("s", {{"lines", {{{"item_name", "Goods"}, {"quantity", 1}, {"price", 100}}}}}); },
      [](LedgerFlow& f) { f.cmd("delete_payment", {{"id", f.id.at("r")}}); }}},
    {"moving a paid sale to another party",
     {[](LedgerFlow& f) { f.party("Cust1"); }, [](LedgerFlow& f) { f.party("Cust2"); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Cust1", L{{"", 1, 200}}, 30); },
      [](LedgerFlow& f) { f.receive("r", "Cust1", 100, {{"s", 100}}); },
      [](LedgerFlow& f) { f.edit_party("s", "Cust2"); },
      [](LedgerFlow& f) {
        // The receipt of 100 stays with Cust1, who no longer has a bill for it, and so becomes
        // credit.
        EXPECT_EQ(f.party_balance("Cust1"), -100);
        // The bill of 200 moves together with the 30 taken with it.
        EXPECT_EQ(f.party_balance("Cust2"), 170);
        // Down from 130, because one party's receipt cannot settle another's bill. The figure is
        // 30 again further on, when the sale becomes an estimate and the receipt r3 no longer
        // counts towards it.
        EXPECT_EQ(f.invoice_of("s")["paid_amount"], 30.0);
      },
      [](LedgerFlow& f) { f.receive("r2", "Cust2", 170, {{"s", 170}}); },
      [](LedgerFlow& f) { f.edit_party("s", "Cust1"); },
      [](LedgerFlow& f) { f.receive("r3", "Cust1", 50, {{"s", 50}}); },
      [](LedgerFlow& f) { f.edit("s", {{"doc_type", "estimate"}}); },
      [](LedgerFlow& f) { EXPECT_EQ(f.invoice_of("s")["paid_amount"], 30.0); },
      [](LedgerFlow& f) { f.edit("s", {{"doc_type", "sale"}}); },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("s")}}); }}},
    {"editing a party's opening balance",
     {[](LedgerFlow& f) { f.party("Asha", 500); }, [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"", 1, 100}}); },
      [](LedgerFlow& f) {
        // Sending the id changes the existing party. The opening falls by 200, and the balance
        // must move by that much from 600 to 400, keeping the sale of 100 in it.
        f.cmd("save_party",
              {{"party",
                {{"id", f.id.at("Asha")}, {"party_type", "customer"}, {"name", "Asha"}, {"opening_balance", 300}}}});
      },
      [](LedgerFlow& f) { EXPECT_EQ(f.party_balance("Asha"), 400); }}},
    {"deleting a variant with stock",
     {[](LedgerFlow& f) { f.item("Shirt", 0); }, [](LedgerFlow& f) { f.variant("M", "Shirt", 5); },
      [](LedgerFlow& f) { f.variant("L", "Shirt", 5); },
      [](LedgerFlow& f) { f.cmd("delete_item_variant", {{"id", f.id.at("M")}}); },
      [](LedgerFlow& f) { EXPECT_EQ(f.item_stock("Shirt"), 5); },
      [](LedgerFlow& f) { f.cmd("delete_item_variant", {{"id", f.id.at("L")}}); },
      [](LedgerFlow& f) { EXPECT_EQ(f.item_stock("Shirt"), 0); }}},
    {"turning an item's opening stock into variants",
     {[](LedgerFlow& f) { f.item("Shirt", 10); }, [](LedgerFlow& f) { f.variant("M", "Shirt", 3); },
      [](LedgerFlow& f) { EXPECT_EQ(f.item_stock("Shirt"), 3); },
      [](LedgerFlow& f) { f.variant("L", "Shirt", 2); }}},
    {"converting an estimate that took an advance",
     {[](LedgerFlow& f) { f.item("Rice", 10); }, [](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("e", "estimate", "Asha", L{{"Rice", 2, 100}}, 50); },
      [](LedgerFlow& f) {
        // Keeps the new sale's id, which the later steps need; the estimate stays under its own
        // key.
        f.id["s"] = f.ok("convert_estimate_to_sale", json{{"estimateId", f.id.at("e")}}.dump()).value("id", "");
      },
      [](LedgerFlow& f) {
        // The advance of 50 taken on the estimate has to follow it into the sale, leaving 150 of
        // the 200 to pay.
        EXPECT_EQ(f.invoice_of("s")["paid_amount"], 50.0);
        EXPECT_EQ(f.party_balance("Asha"), 150);
      },
      [](LedgerFlow& f) { f.cmd("delete_invoice", {{"id", f.id.at("s")}}); }}},
    {"completing an estimate that took an advance as a sale",
     {[](LedgerFlow& f) { f.party("Asha"); },
      [](LedgerFlow& f) { f.doc("e", "estimate", "Asha", L{{"", 1, 300}}, 100); },
      [](LedgerFlow& f) { f.doc("s", "sale", "Asha", L{{"", 1, 300}}, 50, {{"source_estimate_id", f.id.at("e")}}); },
      [](LedgerFlow& f) {
        // The estimate's advance of 100 plus the 50 paid now. Without source_estimate_id the sale
        // would know only of the 50.
        EXPECT_EQ(f.invoice_of("s")["paid_amount"], 150.0);
        EXPECT_EQ(f.party_balance("Asha"), 150);
      }}},
};

// Builds the test names from the flow names, so a test can be picked by what it covers instead of
// by its index. GoogleTest requires these names to be unique.
INSTANTIATE_TEST_SUITE_P(Flows, LedgerFlow, ::testing::ValuesIn(kFlows), [](const auto& info) {
  std::string name;
  // Test names may hold only letters, digits and underscores, so "sale paid in part" becomes
  // "sale_paid_in_part". The cast matters because isalnum is undefined for negative char values.
  for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

}  // namespace
}  // namespace ledgora
