// The catalogue search through its trigram index answers exactly what the
// plain LIKE scan of every item answers: the same rows in the same order,
// "%" and "_" as wildcards, case ignored for ASCII letters only. Checked for
// a table of texts on a small catalogue, and again after edits and deletes
// by commands and by plain SQL, after a received change set, and on a file
// whose index was lost.
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "records/queries_catalogue.h"
#include "records/rows.h"
#include "records/sync_changes.h"
#include "support/catalogue_fixture.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// Short and long texts, wildcards, case, non-ASCII letters, quotes, and
// matches by name, barcode and sku.
const char* const kQueries[] = {
    "ab", "  ab  ", "a", "%", "_", "%%", "__", "pan", "paneer", "PANEER", "PaNeEr tikka", "neer", "eer 2",
    "p%r", "pan%tikka", "pane_r", "paneer_", "_aneer", "50%", "50% off", "% off", "a_b", "a_b test", "_b test",
    "éclair", "Éclair", "ÉCLAIR", "clair", "kelvin", "elvin", "कलम", "कलम पेन", "straße", "STRASSE", "tea",
    "tea cup", "rice", "RICE", "ice b", "rice bag 1", "ric%bag%0", "8901", "890123", "4567890", "0000", "pt-01",
    "PT-0", "soap_50", "SOAP%50", "abc", "ABC123", "771", "0771", "bolt 1", "\"cheese\"", "cheese\" p", "it's", "zzz not there", "xyz%",
};

class ItemSearch : public CatalogueFixture {
 protected:
  void SetUp() override {
    open_company();
    add_item("Paneer Tikka", 0, "dish", ", barcode, sku", ", '8901234567890', 'PT-01'");
    add_item("paneer bhurji", 0, "raw", ", sku", ", 'PT-02'");
    add_item("PANEER 200g", 0, "raw");
    add_item("Cabbage");
    add_item("Abacus");
    add_item("Zeta", 0, "dish", ", barcode", ", 'ABC123'");
    add_item("50% Off Soap", 0, "dish", ", sku", ", 'SOAP_50'");
    add_item("a_b test");
    add_item("axb test", 0, "raw");
    add_item("éclair");
    add_item("ÉCLAIR");
    add_item("Éclair");
    add_item("\u212Aelvin meter");  // the Kelvin sign, which Unicode folds to k
    add_item("Kelvin scale");
    add_item("कलम पेन");
    add_item("Straße");
    add_item("STRASSE");
    add_item("Say \"cheese\" pack");
    add_item("it's fine");
    add_item("Tea", 0, "dish", ", barcode", ", '8900000000001'");
    add_item("Tea", 0, "raw", ", barcode", ", '8900000000002'");
    add_item("Tea", 0, "dish", ", sku", ", 'tea cup'");
    add_item("No codes", 0, "dish", ", barcode, sku", ", NULL, NULL");
    // More than a search answers, so the limit and the order both count.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 130) "
         "INSERT INTO items (id, name, barcode, sku, item_kind, created_at, updated_at) "
         "SELECT 'rice-' || i, CASE WHEN i % 3 = 0 THEN 'RICE bag ' ELSE 'Rice bag ' END || (200 - i), "
         "printf('89%011d', i), 'R' || i, CASE WHEN i % 2 = 0 THEN 'raw' ELSE 'dish' END, 't0', 't0' FROM n");
    // Barcodes that contain a text, a few of them at their start.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
         "INSERT INTO items (id, name, barcode, created_at, updated_at) SELECT 'bolt-' || i, 'Bolt ' || i, "
         "CASE WHEN i % 12 = 0 THEN '771' ELSE '90771' END || printf('%05d', i), 't0', 't0' FROM n");
  }

  std::vector<std::string> listed(const std::string& search, const std::optional<std::string>& kind,
                                  const std::string& field = "id") {
    json args{{"search", search}};
    if (kind) args["itemKind"] = *kind;
    std::vector<std::string> out;
    for (const auto& item : ok("list_items", args.dump())) {
      out.push_back(item[field].is_null() ? "(null)" : item[field].get<std::string>());
    }
    return out;
  }

  // The plain scan itself, run on the shared connection.
  std::vector<std::string> scanned(const std::string& search, const std::optional<std::string>& kind) {
    const std::string q = trim_unicode(search);
    auto rows = db::query_all_rows(conn(), sql::list_items_search, {q + "%", "%" + q + "%", kind}, db::text0);
    EXPECT_TRUE(rows.ok()) << rows.error().display();
    return rows.ok() ? *rows : std::vector<std::string>{};
  }

  void expect_same_as_the_scan(const std::string& when) {
    size_t answered = 0;
    for (const char* q : kQueries) {
      for (const std::optional<std::string>& kind : {std::optional<std::string>(), std::optional<std::string>("raw"),
                                                     std::optional<std::string>("dish")}) {
        const auto scan = scanned(q, kind);
        EXPECT_EQ(listed(q, kind), scan) << when << ": search \"" << q << "\", kind " << kind.value_or("none");
        answered += !scan.empty();
      }
    }
    EXPECT_GT(answered, 100u) << when << ": most searches find something";
  }

  json item_by_id(const std::string& id) {
    for (const auto& item : ok("list_items")) {
      if (item["id"] == id) return item;
    }
    ADD_FAILURE() << "no item " << id;
    return json::object();
  }
  std::string id_of(const std::string& name) { return text("SELECT id FROM items WHERE name = ?1", {name}); }
};

TEST_F(ItemSearch, AnswersWhatTheScanAnswers) {
  expect_same_as_the_scan("as filled");

  // Worked by hand: ASCII letters match in any case, other letters only as
  // written; names that start with the text come first, in byte order.
  using Names = std::vector<std::string>;
  EXPECT_EQ(listed("PANEER", std::nullopt, "name"), (Names{"PANEER 200g", "Paneer Tikka", "paneer bhurji"}));
  EXPECT_EQ(listed("Éclair", std::nullopt, "name"), (Names{"ÉCLAIR", "Éclair"}));
  EXPECT_EQ(listed("éclair", std::nullopt, "name"), (Names{"éclair"}));
  EXPECT_EQ(listed("kelvin", std::nullopt, "name"), (Names{"Kelvin scale"}));
  EXPECT_EQ(listed("straße", std::nullopt, "name"), (Names{"Straße"}));
  EXPECT_EQ(listed("a_b test", std::nullopt, "name"), (Names{"a_b test", "axb test"}));
  EXPECT_EQ(listed("abc", std::nullopt, "name"), (Names{"Zeta"}));
  EXPECT_EQ(listed("\"cheese\"", std::nullopt, "name"), (Names{"Say \"cheese\" pack"}));
  EXPECT_EQ(listed("tea cup", std::nullopt, "name"), (Names{"Tea"}));
  // Equal names in the order they were made; a barcode's start counts first.
  EXPECT_EQ(listed("tea", std::nullopt, "barcode"),
            (std::vector<std::string>{"8900000000001", "8900000000002", "(null)"}));
  const auto rice = listed("rice bag", std::nullopt, "name");
  ASSERT_EQ(rice.size(), 100u);
  EXPECT_EQ(rice.front(), "RICE bag 101");
  EXPECT_EQ(rice.back(), "Rice bag 184");
}

TEST_F(ItemSearch, FollowsEditsAndDeletesByAnyWriter) {
  // Through the commands: a rename, a barcode taken away, a new sku, a new
  // kind, a delete, and a new item.
  json tikka = item_by_id(id_of("Paneer Tikka"));
  tikka["name"] = "Tikka (paneer)";
  tikka["barcode"] = nullptr;
  tikka["sku"] = "TK-9";
  ok("save_item", json{{"item", tikka}}.dump());
  json bhurji = item_by_id(id_of("paneer bhurji"));
  bhurji["item_kind"] = "dish";
  ok("save_item", json{{"item", bhurji}}.dump());
  ok("delete_item", json{{"id", id_of("Zeta")}}.dump());
  ok("delete_item", json{{"id", "rice-7"}}.dump());
  ok("save_item", json{{"item", {{"name", "Paneer 1kg"}, {"barcode", "8901111111111"}}}}.dump());
  // Plain SQL, as a migration or a repair would write.
  exec("UPDATE items SET name = 'Tea (green)', sku = 'GT-1' WHERE barcode = '8900000000002'");
  exec("UPDATE items SET barcode = 'ABC999' WHERE id = 'rice-9'");
  exec("DELETE FROM items WHERE id IN ('rice-10', 'rice-11')");
  // A stock change leaves the search texts alone.
  exec("UPDATE items SET stock_qty = stock_qty + 4 WHERE name = 'Abacus'");
  expect_same_as_the_scan("after edits");
  EXPECT_EQ(listed("abc", std::nullopt), (std::vector<std::string>{"rice-9"}));
  EXPECT_TRUE(listed("8901234", std::nullopt).empty());
}

TEST_F(ItemSearch, FollowsAReceivedChangeSet) {
  const std::string later = format_rfc3339(now());  // within the bound of this PC's clock
  const std::string tikka = id_of("Paneer Tikka");
  exec("UPDATE items SET updated_at = '2026-01-01T00:00:00+00:00' WHERE id = ?1", {tikka});
  json changes = {{"items", json::array({
                                json{{"id", "from-peer"}, {"item_type", "product"}, {"name", "Paneer Masala"},
                                     {"barcode", "8902222222222"}, {"sku", "PM-1"}, {"item_kind", "raw"},
                                     {"created_at", later}, {"updated_at", later}},
                                json{{"id", tikka}, {"item_type", "product"}, {"name", "Malai Tikka"},
                                     {"barcode", "8903333333333"}, {"sku", "MT-1"}, {"item_kind", "dish"},
                                     {"created_at", later}, {"updated_at", later}},
                            })}};
  auto applied = apply_change_set(conn(), changes);
  ASSERT_TRUE(applied.ok()) << applied.error().display();
  ASSERT_EQ(text("SELECT name FROM items WHERE id = ?1", {tikka}), "Malai Tikka");
  expect_same_as_the_scan("after a change set");
  EXPECT_EQ(listed("masala", std::nullopt, "name"), (std::vector<std::string>{"Paneer Masala"}));
  EXPECT_EQ(listed("malai tikka", std::nullopt, "name"), (std::vector<std::string>{"Malai Tikka"}));
  EXPECT_EQ(listed("paneer tikka", std::nullopt, "name"), (std::vector<std::string>{}));
}

// A file from before the index (or one that lost it) gets it filled from its
// rows when it is opened.
TEST_F(ItemSearch, AFileWithoutTheIndexIsFilledWhenOpened) {
  for (const char* trigger : {"item_search_insert", "item_search_update", "item_search_delete"}) {
    exec(std::string("DROP TRIGGER ") + trigger);
  }
  exec("DROP TABLE item_search");
  exec("DROP TABLE item_search_rows");
  add_item("Paneer Butter Masala", 0, "dish", ", barcode", ", '8904444444444'");
  exec("UPDATE items SET name = 'Cabbage (red)' WHERE name = 'Cabbage'");
  close_company();
  open_company(std::nullopt);
  EXPECT_EQ(count("item_search_rows"), count("items"));
  expect_same_as_the_scan("after the index was made again");
  EXPECT_EQ(listed("butter", std::nullopt, "name"), (std::vector<std::string>{"Paneer Butter Masala"}));
}

}  // namespace
}  // namespace ledgora::testing
