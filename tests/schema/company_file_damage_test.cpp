// A shop file that is damaged, emptied or moved away under an open shop:
// nothing more is written into it, and the user is told which file and what
// to do.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/connections.h"
#include "records/db_safety.h"
#include "schema/company_db.h"
#include "support/catalogue_fixture.h"

namespace ledgora::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CompanyFileDamage : public CatalogueFixture {
 protected:
  std::string path() { return company_db_path(company_id_).value(); }
  // Opens the file again as the shop's shared connection, as opening the shop does.
  Result<void> reopen() {
    close_company();
    auto opened = open_company_db(company_id_);
    if (!opened.ok()) return std::move(opened).error();
    **state_.conn.lock() = std::make_unique<db::Connection>(std::move(opened).value());
    **state_.company_id.lock() = company_id_;
    return {};
  }
};

TEST_F(CompanyFileDamage, ADamagedDataPageStopsEveryWriteAndKeepsReads) {
  open_company("retail", "damaged1");
  std::string rice;
  for (int i = 0; i < 300; ++i) rice = add_item("Item " + std::to_string(i) + std::string(60, 'x'), 1);
  const int64_t page = db::query_one_row(conn(), "SELECT rootpage FROM sqlite_schema WHERE name = 'items'", {},
                                         db::i64_0).value();
  const int64_t page_size = db::query_one_row(conn(), "PRAGMA page_size", {}, db::i64_0).value();
  close_company();  // the last connection folds the log into the file
  ASSERT_FALSE(fs::exists(path() + "-wal"));
  {
    std::fstream f(path(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((page - 1) * page_size + 8);
    const std::string junk(static_cast<size_t>(page_size - 8), '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  ASSERT_TRUE(reopen().ok());  // opened for what can still be read
  const std::string before = file_bytes(path());
  const std::string refused = "database error: " + db::damaged_file_text(path());

  EXPECT_EQ(err("adjust_stock", json{{"itemId", rice}, {"changeQty", 1}}.dump()), refused);
  auto direct = db::execute(conn(), "UPDATE business_profile SET name = 'Renamed'");
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error().display(), refused);
  EXPECT_EQ(text("SELECT name FROM business_profile"), "Test Shop");  // a sound page still reads
  close_company();
  EXPECT_EQ(file_bytes(path()), before);
}

TEST_F(CompanyFileDamage, AnEmptyOrForeignShopFileIsRefusedAndLeftAsItIs) {
  open_company("retail", "emptied1");
  close_company();
  struct Case {
    const char* what;
    std::string content;
    std::string error;
  } cases[] = {
      {"empty", "", "database error: the shop file " + path() + " is empty: it is not opened and is left as it is — restore a backup"},
      {"not a database", std::string(8192, 'n'),
       "database error: the data file " + path() + " is not a database: it is left as it is — restore a backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path(), std::ios::binary | std::ios::trunc) << c.content;
    auto opened = open_company_db(company_id_);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().display(), c.error);
    auto private_conn = open_company_connection(company_id_);
    EXPECT_FALSE(private_conn.ok());
    EXPECT_EQ(file_bytes(path()), c.content);
  }
}

TEST_F(CompanyFileDamage, ASaveIntoAFileNoLongerAtItsPathFails) {
  open_company("retail", "moved1");
  const std::string rice = add_item("Rice", 1);
  const std::string lost = "io error: the data file " + path() + " was removed or replaced while open: the change was not saved";
  // Replaced: another file now sits at the path.
  fs::copy_file(path(), path() + ".copy");
  fs::rename(path() + ".copy", path());
  EXPECT_EQ(err("adjust_stock", json{{"itemId", rice}, {"changeQty", 1}}.dump()), lost);
  // Removed: the whole data folder is gone.
  ASSERT_TRUE(reopen().ok());
  fs::remove_all(data_dir_.path());
  EXPECT_EQ(err("adjust_stock", json{{"itemId", rice}, {"changeQty", 1}}.dump()), lost);
  auto direct = db::execute(conn(), "UPDATE items SET stock_qty = 5");
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error().display(), lost);
}

}  // namespace
}  // namespace ledgora::testing
