// Every named query prepares against a fresh company database at the
// current schema version (and the application-database ones against the
// application database), so a typo or a missing column fails here rather
// than in a command.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "app/connections.h"
#include "records/queries_backup.h"
#include "records/queries_billing.h"
#include "records/queries_catalogue.h"
#include "records/queries_company.h"
#include "records/queries_restaurant.h"
#include "records/queries_distribution.h"
#include "records/queries_manufacturing.h"
#include "records/queries_pc_identity.h"
#include "records/queries_sync_marks.h"
#include "records/queries_printing.h"
#include "records/queries_release.h"
#include "records/queries_reports.h"
#include "records/queries_settings.h"
#include "records/queries_sync.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

// Both tests open a fresh company database in a temporary data directory and prepare SQL text
// against it. The first walks the arrays of fixed queries, picks the database for each one, and
// goes on to the statements built from table names. The second compares the column count of each
// export in its table with the length of its key list, then reads one export through the sync
// reader. ASSERT guards results that a later step dereferences, while EXPECT lets a loop go on, so
// one run can report several broken statements.
TEST(NamedQueries, EveryStatementPrepares) {
  testing::TempDataDir data_dir;
  auto company = open_company_db("named-queries");
  ASSERT_TRUE(company.ok()) << company.error().message;
  auto version = db::query_one_row(*company, "PRAGMA user_version", {}, db::i64_0);
  ASSERT_TRUE(version.ok());
  // The version is checked first, so that a prepare failure further down speaks of the current
  // schema and not of a database that stopped at another version.
  ASSERT_EQ(*version, kCompanySchemaVersion);
  auto app = open_app_db();
  ASSERT_TRUE(app.ok()) << app.error().message;

  // Statements that run on the application database.
  const std::set<const char*> on_app_db = {
      sql::query_company_count,       sql::query_open_company_account_email,
      sql::query_upsert_company_account_email, sql::query_server_ip_app_pref,
      sql::query_backup_app_pref,     sql::query_gdrive_app_pref, sql::query_upsert_app_pref,
      sql::query_app_pref,            sql::query_delete_app_pref, sql::query_signed_in_account,
      sql::query_save_account,        sql::query_delete_account,  sql::query_list_registry,
      sql::query_insert_found_company, sql::query_insert_new_company, sql::query_upsert_adopted_company,
      sql::query_delete_company,      sql::query_touch_company,   sql::query_set_company_account_email,
      sql::query_clear_company_account_email, sql::query_server_lan_keys,
      sql::query_registry_first_ids, sql::query_delete_client_lan_keys,
  };

  // Spans let arrays of different lengths sit in one list without copying. A query array that is
  // not added here is not walked by the loop below.
  const std::span<const char* const> areas[] = {
      sql::company_queries,  sql::settings_queries,      sql::catalogue_queries,     sql::billing_queries,
      sql::printing_queries, sql::restaurant_queries,        sql::distribution_queries,  sql::sync_queries,
      sql::manufacturing_queries, sql::reports_queries,   sql::backup_queries,    sql::pc_identity_queries, sql::release_queries,
      sql::sync_marks_queries,
  };
  for (auto area : areas) {
    // An empty array would let the inner loop pass without having prepared anything.
    EXPECT_FALSE(area.empty());
    for (const char* text : area) {
      // The set holds pointers, so count() compares addresses and not text: the array entry must
      // be the same constant that on_app_db names. A query missing from the set is prepared
      // against the company database, so a new application-database query has to be added to both
      // places.
      db::Connection& conn = on_app_db.count(text) ? *app : *company;
      // SQLite resolves table and column names while preparing, so the statement needs no bound
      // values and no rows, and nothing is changed.
      auto st = conn.prepare_uncached(text);
      EXPECT_TRUE(st.ok()) << text << "\n  " << (st.ok() ? "" : st.error().message);
    }
  }

  // The statements built from a table name, for every table they serve.
  for (const char* table :
       {"item_units", "users_local", "godowns", "schemes", "printer_profiles", "bom_lines", "item_categories",
        "invoice_templates", "item_batches", "work_centers", "payment_modes", "van_dispatches", "bom_operations",
        "job_work_orders", "schedule_entries", "stock_transfers", "production_orders", "invoices", "parties",
        "items", "item_recipe_lines", "item_variants", "payments"}) {
    // The built text reads id, updated_at and created_at, so a table listed here without one of
    // these columns fails at the prepare.
    auto stamp = local_row_stamp_sql(table);
    ASSERT_TRUE(stamp.ok());
    auto st = company->prepare_uncached(*stamp);
    EXPECT_TRUE(st.ok()) << *stamp << "\n  " << (st.ok() ? "" : st.error().message);
  }
  for (const sql::SyncTable& t : sql::sync_tables) {
    for (auto built : {release_unmarked_gone_rows_sql(t), release_row_present_sql(t)}) {
      // A refused build has no SQL to print, so the message gives the table's key instead.
      ASSERT_TRUE(built.ok()) << t.key;
      auto st = company->prepare_uncached(*built);
      EXPECT_TRUE(st.ok()) << *built << "\n  " << (st.ok() ? "" : st.error().message);
    }
  }
  for (const char* table : {"payment_modes", "item_units", "item_categories", "items", "parties"}) {
    auto st = company->prepare_uncached(schema_row_exists_sql(table).value());
    EXPECT_TRUE(st.ok()) << table;
  }
  // The explicit spans give both arrays one type, which the braced list needs to deduce its
  // element type.
  for (auto tables : {std::span<const char* const>(sql::wiped_wing_tables),
                      std::span<const char* const>(sql::wiped_core_tables)}) {
    for (const char* table : tables) {
      // The DELETE is only prepared and not stepped, so the order of the tables and the rows that
      // refer to them play no part.
      auto st = company->prepare_uncached(sql::delete_all_rows_sql(table).value());
      EXPECT_TRUE(st.ok()) << table;
    }
  }
}

TEST(NamedQueries, ExportsMatchTheirColumnTables) {
  testing::TempDataDir data_dir;
  auto company = open_company_db("export-columns");
  ASSERT_TRUE(company.ok()) << company.error().message;
  // Pairs a select with the names its columns take in the sync row. The two are matched by
  // position.
  struct Export {
    const char* sql;
    std::span<const std::string_view> keys;
  } exports[] = {
      {sql::export_item_units_changes, sql::export_item_units_changes_keys},
      {sql::export_item_categories_changes, sql::export_item_categories_changes_keys},
      {sql::export_godowns_changes, sql::export_godowns_changes_keys},
      {sql::export_users_changes, sql::export_users_changes_keys},
      {sql::export_printer_profiles_changes, sql::export_printer_profiles_changes_keys},
      {sql::export_invoice_templates_changes, sql::export_invoice_templates_changes_keys},
      {sql::export_parties_changes, sql::export_parties_changes_keys},
      {sql::export_item_recipe_lines_changes, sql::export_item_recipe_lines_changes_keys},
      {sql::export_item_variants_changes, sql::export_item_variants_changes_keys},
      {sql::export_stock_movements_changes, sql::export_stock_movements_changes_keys},
      {sql::export_bom_lines_changes, sql::export_bom_lines_changes_keys},
      {sql::export_bom_costing_changes, sql::export_bom_costing_changes_keys},
      {sql::export_work_centers_changes, sql::export_work_centers_changes_keys},
      {sql::export_work_center_capacities_changes, sql::export_work_center_capacities_changes_keys},
      {sql::export_job_work_orders_changes, sql::export_job_work_orders_changes_keys},
      {sql::export_job_work_orders_changes_lines, sql::export_job_work_orders_changes_lines_keys},
      {sql::export_production_orders_changes_lines, sql::export_production_orders_changes_lines_keys},
      {sql::export_production_orders_changes_operations, sql::export_production_orders_changes_operations_keys},
  };
  for (const auto& e : exports) {
    auto st = company->prepare_uncached(e.sql);
    ASSERT_TRUE(st.ok()) << e.sql;
    // The column count is known once the statement is prepared, without stepping it. Equal counts
    // do not prove equal order: two swapped names would still pass here.
    EXPECT_EQ(static_cast<size_t>(sqlite3_column_count(st->raw())), e.keys.size()) << e.sql;
  }

  // The seeded units travel as sync rows of the fresh database.
  auto units = db::query_all_rows(*company, sql::export_item_units_changes, {"1970-01-01T00:00:00.000Z"},
                                  sync_export_reader(sql::export_item_units_changes_keys));
  ASSERT_TRUE(units.ok()) << units.error().message;
  // Without this check the loop below would pass on an empty result.
  EXPECT_FALSE(units->empty());
  for (const auto& row : *units) {
    // Six is the number of keys of this export, so a column added to it changes this figure too.
    EXPECT_EQ(row.size(), 6u);
    EXPECT_TRUE(row["id"].is_string());
  }
}

}  // namespace
}  // namespace ledgora
