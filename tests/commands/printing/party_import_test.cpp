// import_tally_parties_csv through the dispatcher: header detection, the
// fields it takes and their treatment (quoting is not interpreted), the
// count it answers, and all or nothing when a row cannot be inserted.
#include <gtest/gtest.h>

#include "commands/printing/export_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Pairs the import command with a reader of the parties table, so a test can compare the count the
// command answers with the rows it really stored.
class PartyImport : public testing::ExportFixture {
 protected:
  int64_t import(const std::string& csv) { return ok("import_tally_parties_csv", json{{"csv", csv}}.dump()); }
  // name|gstin|phone|state|opening|balance|type of every party, in insert order ("-" for NULL).
  std::vector<std::string> parties() {
    std::vector<std::string> out;
    // IFNULL is needed because || with a NULL operand gives NULL, which would lose the whole row.
    // Balances come out as SQLite prints reals, hence "1500.0" in the tables below.
    auto rows = db::query_all_rows(
        conn(),
        "SELECT name || '|' || IFNULL(gstin,'-') || '|' || IFNULL(phone,'-') || '|' || IFNULL(state_code,'-') || "
        "'|' || opening_balance || '|' || balance || '|' || party_type FROM parties ORDER BY rowid",
        {}, db::text0);
    EXPECT_TRUE(rows.ok());
    // On a failed query the empty list is returned, as the result holds no rows to dereference;
    // the expectation above has already recorded the failure.
    return rows.ok() ? *rows : out;
  }
};

// Each case gives the csv text, the count to be answered and the rows to be stored, so a row that
// is dropped or altered silently still shows.
TEST_F(PartyImport, RowsBecomeCustomersAsThePartReadsThem) {
  struct Case {
    const char* name;
    std::string csv;
    int64_t count;
    std::vector<std::string> rows;
  };
  // The header test is a plain search for "name" in the first line, which is why "Enamel" triggers
  // it and why an empty first line uses it up. Commas split before quotes are looked at: "Metro
  // Traders, Pune",27X becomes name Metro Traders, gstin Pune" with its quote, and phone 27X.
  // 1e999 overflows a double and is stored as 0, while 1e2 is read as 100.
  const std::vector<Case> cases = {
      {"the export's header is skipped",
       "Name,GSTIN,Phone,State,OpeningBalance\nAsha,29ABCDE1234F1Z5,98765,29,1500.00\n",
       1,
       {"Asha|29ABCDE1234F1Z5|98765|29|1500.0|1500.0|customer"}},
      {"any first line holding name is a header", "Party Name,GSTIN\nAsha\n", 1, {"Asha|-|-|-|0.0|0.0|customer"}},
      {"a first data row holding name is dropped too", "Enamel Paints Depot,,,,10\nAsha\n", 1,
       {"Asha|-|-|-|0.0|0.0|customer"}},
      {"only the first line is tested", "\nName,GSTIN\n", 1, {"Name|GSTIN|-|-|0.0|0.0|customer"}},
      {"fields are trimmed, empty ones are NULL", "  Asha  ,  , 98765 ,,  -250.5 ", 1,
       {"Asha|-|98765|-|-250.5|-250.5|customer"}},
      {"a balance that is not a number is 0", "A,,,,Rs 100\nB,,,,1 500\nC,,,,1e2\nD,,,,.5\nE,,,,1e999", 5,
       {"A|-|-|-|0.0|0.0|customer", "B|-|-|-|0.0|0.0|customer", "C|-|-|-|100.0|100.0|customer",
        "D|-|-|-|0.5|0.5|customer", "E|-|-|-|0.0|0.0|customer"}},
      {"outer quotes of the name go, a quoted comma cuts it", "\"Asha\"\n\"Metro Traders, Pune\",27X\n", 2,
       {"Asha|-|-|-|0.0|0.0|customer", "Metro Traders|Pune\"|27X|-|0.0|0.0|customer"}},
      {"columns after the fifth are ignored", "Asha,G,P,S,5,extra,more", 1, {"Asha|G|P|S|5.0|5.0|customer"}},
      {"CRLF line ends import as LF ones", "Name\r\nAsha,,98765\r\nBela\r\n", 2,
       {"Asha|-|98765|-|0.0|0.0|customer", "Bela|-|-|-|0.0|0.0|customer"}},
      {"blank lines and rows without a name are skipped", "\n  \n,29AB\nAsha\n\n", 1,
       {"Asha|-|-|-|0.0|0.0|customer"}},
      {"an empty text", "", 0, {}},
      {"a header only", "Name,GSTIN,Phone,State,OpeningBalance\n", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so the rows of the case before must go first.
    ASSERT_TRUE(db::execute(conn(), "DELETE FROM parties").ok());
    EXPECT_EQ(import(c.csv), c.count);
    EXPECT_EQ(parties(), c.rows);
  }
}

// Two equal rows imported twice give four parties. The distinct ids of 36 characters, the length
// of a UUID in text form, show that nothing was merged or reused.
TEST_F(PartyImport, EveryRowGetsItsOwnIdAndOneTimestamp) {
  EXPECT_EQ(import("Asha\nAsha\n"), 2);
  EXPECT_EQ(import("Asha\nAsha\n"), 2);  // no duplicate test
  EXPECT_EQ(count("parties"), 4);
  EXPECT_EQ(i64("SELECT COUNT(DISTINCT id) FROM parties WHERE length(id) = 36"), 4);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM parties WHERE created_at = updated_at AND sync_id IS NULL"), 4);
}

TEST_F(PartyImport, ABadRowImportsNothingAndNamesItsLine) {
  // The trigger makes SQLite itself refuse one row in the middle of the import, after Asha and
  // Bela have been accepted.
  ASSERT_TRUE(conn()
                  .execute_batch("CREATE TRIGGER refuse_bad BEFORE INSERT ON parties WHEN NEW.name = 'Bad' "
                                 "BEGIN SELECT RAISE(ABORT, 'bad party'); END")
                  .ok());
  // The line number counts the header: Name is 1, Asha 2, Bela 3 and Bad 4.
  EXPECT_EQ(err("import_tally_parties_csv", json{{"csv", "Name\nAsha\nBela\nBad\nChitra\n"}}.dump()),
            "database error: line 4: bad party");
  // Zero, not two: the rows inserted before the failure are taken back as well.
  EXPECT_EQ(count("parties"), 0);
}

// A bulk run with figures that can be checked: 10000 x 10.5 = 105000, and the last phone is 98765
// followed by 9999. The header adds nothing to the count.
TEST_F(PartyImport, TenThousandRowsInOneCall) {
  std::string csv = "Name,GSTIN,Phone,State,OpeningBalance\n";
  for (int i = 0; i < 10000; ++i) csv += "Party " + std::to_string(i) + ",,98765" + std::to_string(i) + ",29,10.5\n";
  EXPECT_EQ(import(csv), 10000);
  EXPECT_EQ(count("parties"), 10000);
  EXPECT_DOUBLE_EQ(f64("SELECT SUM(balance) FROM parties"), 105000);
  EXPECT_EQ(text("SELECT phone FROM parties WHERE name = 'Party 9999'"), "987659999");
}

}  // namespace
}  // namespace ledgora
