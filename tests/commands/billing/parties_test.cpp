// Parties: saving with the balance kept, price modes, listing with type
// filter, search and limits, reading and deleting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/billing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Drives the party commands through the fixture's dispatcher helpers and checks both the JSON
// answers and the rows left in the table. The two helpers build the arguments: one wraps a party
// for saving, the other reduces a listing to its names, so a single comparison covers membership
// and order. Where a state cannot be reached by saving, such as a balance moved by trade or an odd
// price mode, the tests write it with SQL and then go back to the commands. The last test takes
// the connection away to show which checks come before the company is needed.
class Parties : public testing::BillingFixture {
 protected:
  json save_party(const json& party) { return ok("save_party", json{{"party", party}}.dump()); }
  std::vector<std::string> names(const json& args) {
    std::vector<std::string> out;
    for (const json& p : ok("list_parties", args.dump())) out.push_back(p["name"]);
    return out;
  }
};

TEST_F(Parties, CreateAndEditMoveTheRunningBalanceByTheOpeningBalance) {
  // The blanks and the no-break space around the name are trimmed. The sent balance of 999 is
  // dropped: a new party's balance starts at its opening balance, 250.
  json created = save_party({{"id", ""}, {"party_type", "customer"}, {"name", "  Asha Traders \u00a0"},
                             {"opening_balance", 250}, {"balance", 999}, {"gstin", ""}});
  const std::string id = created["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(created, (json{{"id", id}, {"party_type", "customer"}, {"name", "Asha Traders"}, {"gstin", ""},
                           {"phone", nullptr}, {"email", nullptr}, {"billing_address", nullptr},
                           {"shipping_address", nullptr}, {"state_code", nullptr}, {"opening_balance", 250.0},
                           {"balance", 250.0}, {"credit_limit", nullptr}, {"notes", nullptr},
                           {"price_mode", "retail"}}));
  // A new row carries one stamp in both columns.
  EXPECT_EQ(text("SELECT created_at FROM parties"), text("SELECT updated_at FROM parties"));

  // Moves the balance away from the opening balance, so that the edit below can tell an adjustment
  // from a reset: 400 + (100 - 250) = 250. The sync_id is set only here, to show that an edit
  // leaves it alone.
  ASSERT_TRUE(db::execute(conn(), "UPDATE parties SET balance = 400, sync_id = 's1'").ok());
  // The phone is stored with its blanks, while the price mode is trimmed and lower-cased. The
  // gstin is left out, so the stored empty text becomes null.
  json edited = save_party({{"id", id}, {"party_type", "both"}, {"name", "Asha"}, {"opening_balance", 100},
                            {"balance", 0}, {"credit_limit", 5000}, {"phone", " 98 "}, {"price_mode", " WholeSale "}});
  EXPECT_EQ(edited["opening_balance"], 100.0);
  // The input's balance is ignored; the running balance moves by the opening balance's change, 250 to 100.
  EXPECT_EQ(edited["balance"], 250.0);
  EXPECT_EQ(edited["credit_limit"], 5000.0);
  EXPECT_EQ(edited["phone"], " 98 ");
  EXPECT_EQ(edited["gstin"], nullptr);  // every field but the balance is replaced
  EXPECT_EQ(edited["price_mode"], "wholesale");
  EXPECT_EQ(text("SELECT sync_id FROM parties"), "s1");
  EXPECT_EQ(count("parties"), 1);
}

TEST_F(Parties, PriceModes) {
  // Only the exact word, after trimming and lower-casing, selects wholesale; "wholesaler" falls
  // back to retail without an error.
  const std::vector<std::pair<json, std::string>> cases = {
      {"wholesale", "wholesale"}, {" WHOLESALE\t", "wholesale"}, {"retail", "retail"},
      {"", "retail"},             {"wholesaler", "retail"},     {nullptr, "retail"},
  };
  for (const auto& [mode, stored] : cases) {
    json party = {{"party_type", "customer"}, {"name", "P"}};
    // A null case leaves the key out altogether, so it tests a missing field and not a JSON null.
    if (!mode.is_null()) party["price_mode"] = mode;
    EXPECT_EQ(save_party(party)["price_mode"], stored) << mode.dump();
  }
  // Written in capitals by another path, it reads as retail.
  ASSERT_TRUE(db::execute(conn(), "UPDATE parties SET price_mode = 'WHOLESALE'").ok());
  EXPECT_EQ(ok("list_parties")[0]["price_mode"], "retail");
}

TEST_F(Parties, SaveFailures) {
  // U+3000, the ideographic space, counts as blank, so nothing is left of this name.
  EXPECT_EQ(err("save_party", R"({"party":{"party_type":"customer","name":" \u3000 "}})"),
            "invalid input: party name is required");
  // An id that is not empty means an edit. An unknown one fails and does not create a party under
  // that id, as the count at the end confirms.
  EXPECT_EQ(err("save_party", R"({"party":{"id":"nobody","party_type":"customer","name":"X"}})"),
            "database error: Query returned no rows");
  EXPECT_EQ(err("save_party", R"({"party":{}})"),
            "invalid args `party` for command `save_party`: missing field `party_type`");
  EXPECT_EQ(count("parties"), 0);
}

TEST_F(Parties, Listing) {
  for (const auto& [type, name, phone] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"customer", "banana", "111"},
           {"supplier", "Apple", "222"},
           {"both", "cherry", "98765"},
           {"customer", "Zanana", "333"},
           {"customer", "apricot", "444"},
       }) {
    save_party({{"party_type", type}, {"name", name}, {"phone", phone}});
  }
  // Byte order: capitals first.
  EXPECT_EQ(names(json::object()), (std::vector<std::string>{"Apple", "Zanana", "apricot", "banana", "cherry"}));
  // A party of type "both" passes the customer filter, which is why cherry is listed; the supplier
  // Apple is not.
  EXPECT_EQ(names({{"partyType", "customer"}}), (std::vector<std::string>{"Zanana", "apricot", "banana", "cherry"}));
  EXPECT_EQ(names({{"partyType", "all"}}).size(), 5u);
  EXPECT_EQ(names({{"partyType", ""}}).size(), 5u);
  // Only the lower-case word lifts the filter. "All" is taken as a type that no party has, which
  // leaves just the "both" party.
  EXPECT_EQ(names({{"partyType", "All"}}), (std::vector<std::string>{"cherry"}));
  // Names starting with the text first, then those containing it.
  EXPECT_EQ(names({{"search", " AP "}}), (std::vector<std::string>{"Apple", "apricot"}));
  // No name starts with "an", so both hits belong to the second group and stand in byte order.
  EXPECT_EQ(names({{"search", "an"}}), (std::vector<std::string>{"Zanana", "banana"}));
  EXPECT_EQ(names({{"search", "na"}}), (std::vector<std::string>{"Zanana", "banana"}));
  // The phone is searched too: 876 lies within cherry's 98765.
  EXPECT_EQ(names({{"search", "876"}}), (std::vector<std::string>{"cherry"}));
  EXPECT_EQ(names({{"search", "  "}}).size(), 5u);
  // None of the names or phones holds an underscore, yet five match: it acts as the LIKE wildcard
  // for one character.
  EXPECT_EQ(names({{"search", "_"}}).size(), 5u);
  // Both filters must hold. Cherry passes as a supplier because its type is "both", but has no
  // "a".
  EXPECT_EQ(names({{"partyType", "supplier"}, {"search", "a"}}), (std::vector<std::string>{"Apple"}));
  // Limits are held within 1 and 1500.
  EXPECT_EQ(names({{"limit", 0}}).size(), 1u);
  EXPECT_EQ(names({{"limit", -5}}).size(), 1u);
  EXPECT_EQ(names({{"limit", 2}}).size(), 2u);
  EXPECT_EQ(names({{"limit", nullptr}}).size(), 5u);
}

TEST_F(Parties, LimitCapsAt1500) {
  // Seeds 1600 rows in one statement, enough to exceed both the cap of 1500 and the default of 500
  // checked below.
  ASSERT_TRUE(db::execute(conn(),
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1600) "
                          "INSERT INTO parties (id, party_type, name, created_at, updated_at) "
                          "SELECT 'p' || i, 'customer', 'P' || i, 'seed', 'seed' FROM n")
                  .ok());
  EXPECT_EQ(ok("list_parties", R"({"limit":100000})").size(), 1500u);
  EXPECT_EQ(ok("list_parties").size(), 500u);
}

TEST_F(Parties, GetAndDelete) {
  const std::string id = add_party("customer", "Asha");
  EXPECT_EQ(ok("get_party", json{{"id", id}}.dump())["name"], "Asha");
  EXPECT_EQ(err("get_party", R"({"id":"nobody"})"), "not found: party");

  // The invoice refers to the party, so the foreign key blocks the delete that follows and the row
  // stays.
  save(R"({"doc_type":"sale","party_id":")" + id + R"(","invoice_date":"2024-01-01","lines":[{"item_name":"x"}]})");
  EXPECT_EQ(err("delete_party", json{{"id", id}}.dump()), "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("parties"), 1);
  // Deleting an unknown id answers null like a real delete, whereas reading one is an error.
  EXPECT_EQ(ok("delete_party", R"({"id":"nobody"})"), nullptr);

  const std::string other = add_party("supplier", "Ravi");
  EXPECT_EQ(ok("delete_party", json{{"id", other}}.dump()), nullptr);
  EXPECT_EQ(count("parties"), 1);
}

TEST_F(Parties, NoCompanyOpen) {
  **state_.conn.lock() = nullptr;
  EXPECT_EQ(err("list_parties"), "not found: no company is currently open");
  EXPECT_EQ(err("get_party", R"({"id":"x"})"), "not found: no company is currently open");
  EXPECT_EQ(err("save_party", R"({"party":{"party_type":"customer","name":"X"}})"),
            "not found: no company is currently open");
  // The name is checked before the connection, so a blank name is reported even with no company
  // open.
  EXPECT_EQ(err("save_party", R"({"party":{"party_type":"customer","name":" "}})"),
            "invalid input: party name is required");
}

}  // namespace
}  // namespace ledgora
