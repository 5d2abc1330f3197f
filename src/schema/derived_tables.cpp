// Tables the database keeps itself, by triggers, from the rows of others, so
// that every writer (a command, a received change set, a migration step)
// keeps them right without knowing of them:
//
// - the item search index: the texts that list_items searches (name,
//   barcode, sku) with each item's kind, in `item_search_rows` under the
//   item's rowid, and an FTS5 trigram index over them, `item_search`;
// - the sold items by month: for live sale documents, the quantity, amount
//   and line count of each item (or, without one, item name) per month of
//   the document date, in `sale_item_totals`, for the dashboard's top items;
// - the documents by day: for live documents, the count and the grand
//   totals in whole paise per document type and date, in
//   `invoice_day_totals`, for the dashboard's totals and its 14 days, so that
//   their work grows with the days on file, not with the documents.
//
// All are local: never synced, rebuilt from their sources whenever one of
// their triggers is missing (a file from before them, or one whose triggers
// went with a rebuilt table).
#include <algorithm>
#include <string>
#include <vector>

#include "records/rows.h"
#include "schema/migration.h"

namespace ledgora::schema {
namespace {

Result<bool> all_triggers_present(Migration& m, const std::vector<std::string>& names) {
  auto present = LG_TRY(db::query_all_rows(m.conn(), "SELECT name FROM sqlite_master WHERE type = 'trigger'", {},
                                           db::text0));
  std::sort(present.begin(), present.end());
  return std::all_of(names.begin(), names.end(),
                     [&](const std::string& n) { return std::binary_search(present.begin(), present.end(), n); });
}

std::string drop_triggers(const std::vector<std::string>& names) {
  std::string ddl;
  for (const std::string& n : names) ddl += "DROP TRIGGER IF EXISTS " + n + ";";
  return ddl;
}

// --- Item search -------------------------------------------------------------

const std::vector<std::string> kItemSearchTriggers = {"item_search_insert", "item_search_update",
                                                      "item_search_delete"};

// The entry of rowid R leaves the index with exactly the texts it went in
// with (those kept in item_search_rows), then its row.
std::string forget_item_search_entry(const std::string& rowid) {
  return "INSERT INTO item_search (item_search, rowid, name, barcode, sku) SELECT 'delete', item_rowid, name, "
         "barcode, sku FROM item_search_rows WHERE item_rowid = " +
         rowid +
         ";"
         "DELETE FROM item_search_rows WHERE item_rowid = " +
         rowid + ";";
}

constexpr const char* kAddItemSearchEntry =
    "INSERT INTO item_search_rows (item_rowid, name, barcode, sku, item_kind) VALUES (NEW.rowid, NEW.name, "
    "NEW.barcode, NEW.sku, NEW.item_kind);"
    "INSERT INTO item_search (rowid, name, barcode, sku) VALUES (NEW.rowid, NEW.name, NEW.barcode, NEW.sku);";

std::string item_search_ddl() {
  return "CREATE TABLE IF NOT EXISTS item_search_rows (item_rowid INTEGER PRIMARY KEY, name TEXT, barcode TEXT, "
         "sku TEXT, item_kind TEXT);"
         "CREATE VIRTUAL TABLE IF NOT EXISTS item_search USING fts5(name, barcode, sku, content = 'item_search_rows', "
         "content_rowid = 'item_rowid', tokenize = 'trigram');" +
         drop_triggers(kItemSearchTriggers) +
         // A rowid handed out again (after a row left without its trigger)
         // replaces what stood under it.
         "CREATE TRIGGER item_search_insert AFTER INSERT ON items BEGIN " + forget_item_search_entry("NEW.rowid") +
         kAddItemSearchEntry +
         " END;"
         "CREATE TRIGGER item_search_update AFTER UPDATE OF name, barcode, sku, item_kind ON items WHEN "
         "OLD.name IS NOT NEW.name OR OLD.barcode IS NOT NEW.barcode OR OLD.sku IS NOT NEW.sku OR "
         "OLD.item_kind IS NOT NEW.item_kind BEGIN " +
         forget_item_search_entry("OLD.rowid") + kAddItemSearchEntry +
         " END;"
         "CREATE TRIGGER item_search_delete AFTER DELETE ON items BEGIN " +
         forget_item_search_entry("OLD.rowid") + " END;";
}

// --- Sold items by month -----------------------------------------------------

const std::vector<std::string> kSaleTotalsTriggers = {
    "sale_item_totals_line_insert", "sale_item_totals_line_update",    "sale_item_totals_line_delete",
    "sale_item_totals_doc_insert",  "sale_item_totals_doc_update",     "sale_item_totals_doc_delete"};

// A document counts while it is a live sale. Its lines go under the month
// ("YYYY-MM", kind 0) of a well-formed date, else under the date text itself
// (kind 1), so a window of dates compared as text is answered exactly.
std::string counted(const std::string& doc) {
  return doc + ".doc_type = 'sale' AND IFNULL(" + doc + ".deleted_at, '') = ''";
}
std::string period_kind(const std::string& doc) {
  return "CASE WHEN " + doc + ".invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN 0 ELSE 1 END";
}
std::string period(const std::string& doc) {
  return "CASE WHEN " + doc + ".invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN substr(" + doc +
         ".invoice_date, 1, 7) ELSE " + doc + ".invoice_date END";
}

// Adds a change (negative to take lines away). A group whose count reaches 0
// is set back to exactly 0, so sums that went up and down leave no residue.
constexpr const char* kAddToTotals =
    " ON CONFLICT (period_kind, period, group_key) DO UPDATE SET "
    "quantity = CASE WHEN line_count + excluded.line_count = 0 THEN 0 ELSE quantity + excluded.quantity END, "
    "amount = CASE WHEN line_count + excluded.line_count = 0 THEN 0 ELSE amount + excluded.amount END, "
    "item_name = CASE WHEN excluded.line_count > 0 THEN excluded.item_name ELSE item_name END, "
    "line_count = line_count + excluded.line_count;";

constexpr const char* kTotalsColumns =
    "INSERT INTO sale_item_totals (period_kind, period, group_key, item_name, quantity, amount, line_count) ";

// One line (`line` is NEW or OLD), added (sign "") or taken away (sign "-").
std::string line_change(const std::string& line, const std::string& sign) {
  return std::string(kTotalsColumns) + "SELECT " + period_kind("i") + ", " + period("i") + ", COALESCE(" + line +
         ".item_id, " + line + ".item_name), " + line + ".item_name, " + sign + line + ".quantity, " + sign + line +
         ".line_total, " + sign + "1 FROM invoices i WHERE i.id = " + line + ".invoice_id AND " + counted("i") +
         " AND COALESCE(" + line + ".item_id, " + line + ".item_name) IS NOT NULL" + kAddToTotals;
}

// Every line of a document (`doc` is NEW or OLD), added or taken away.
std::string document_change(const std::string& doc, const std::string& sign) {
  return std::string(kTotalsColumns) + "SELECT " + period_kind(doc) + ", " + period(doc) +
         ", COALESCE(l.item_id, l.item_name), MAX(l.item_name), " + sign + "SUM(l.quantity), " + sign +
         "SUM(l.line_total), " + sign + "COUNT(*) FROM invoice_lines l WHERE l.invoice_id = " + doc + ".id AND " +
         counted(doc) + " AND COALESCE(l.item_id, l.item_name) IS NOT NULL GROUP BY COALESCE(l.item_id, l.item_name)" +
         kAddToTotals;
}

std::string sale_totals_ddl() {
  return std::string(
             "CREATE TABLE IF NOT EXISTS sale_item_totals (period_kind INTEGER NOT NULL, period TEXT NOT NULL, "
             "group_key TEXT NOT NULL, item_name TEXT NOT NULL, quantity REAL NOT NULL, amount REAL NOT NULL, "
             "line_count INTEGER NOT NULL, PRIMARY KEY (period_kind, period, group_key)) WITHOUT ROWID;") +
         drop_triggers(kSaleTotalsTriggers) +
         "CREATE TRIGGER sale_item_totals_line_insert AFTER INSERT ON invoice_lines BEGIN " + line_change("NEW", "") +
         " END;"
         "CREATE TRIGGER sale_item_totals_line_update AFTER UPDATE OF invoice_id, item_id, item_name, quantity, "
         "line_total ON invoice_lines WHEN OLD.invoice_id IS NOT NEW.invoice_id OR OLD.item_id IS NOT NEW.item_id "
         "OR OLD.item_name IS NOT NEW.item_name OR OLD.quantity IS NOT NEW.quantity OR OLD.line_total IS NOT "
         "NEW.line_total BEGIN " +
         line_change("OLD", "-") + line_change("NEW", "") +
         " END;"
         // Lines deleted with their document (the cascade) find it gone: the
         // document's own trigger, before it goes, has taken them away.
         "CREATE TRIGGER sale_item_totals_line_delete AFTER DELETE ON invoice_lines BEGIN " +
         line_change("OLD", "-") +
         " END;"
         "CREATE TRIGGER sale_item_totals_doc_insert AFTER INSERT ON invoices BEGIN " + document_change("NEW", "") +
         " END;"
         "CREATE TRIGGER sale_item_totals_doc_update AFTER UPDATE OF id, doc_type, invoice_date, deleted_at ON "
         "invoices WHEN OLD.id IS NOT NEW.id OR OLD.doc_type IS NOT NEW.doc_type OR OLD.invoice_date IS NOT "
         "NEW.invoice_date OR (IFNULL(OLD.deleted_at, '') = '') IS NOT (IFNULL(NEW.deleted_at, '') = '') BEGIN " +
         document_change("OLD", "-") + document_change("NEW", "") +
         " END;"
         "CREATE TRIGGER sale_item_totals_doc_delete BEFORE DELETE ON invoices BEGIN " + document_change("OLD", "-") +
         " END;";
}

// --- Documents by day -------------------------------------------------------

const std::vector<std::string> kDayTotalsTriggers = {"invoice_day_totals_insert", "invoice_day_totals_update",
                                                     "invoice_day_totals_delete"};

constexpr const char* kDayTotalsColumns = "INSERT INTO invoice_day_totals (doc_type, invoice_date, total_paise, doc_count) ";

// A live document (`doc` is NEW or OLD) added (sign "") or taken away (sign "-").
std::string day_change(const std::string& doc, const std::string& sign) {
  return std::string(kDayTotalsColumns) + "SELECT IFNULL(" + doc + ".doc_type, ''), IFNULL(" + doc +
         ".invoice_date, ''), " + sign + "CAST(ROUND(IFNULL(" + doc + ".grand_total, 0) * 100) AS INTEGER), " + sign +
         "1 WHERE IFNULL(" + doc +
         ".deleted_at, '') = '' ON CONFLICT (doc_type, invoice_date) DO UPDATE SET total_paise = total_paise + "
         "excluded.total_paise, doc_count = doc_count + excluded.doc_count;";
}

std::string day_totals_ddl() {
  return std::string(
             "CREATE TABLE IF NOT EXISTS invoice_day_totals (doc_type TEXT NOT NULL, invoice_date TEXT NOT NULL, "
             "total_paise INTEGER NOT NULL, doc_count INTEGER NOT NULL, PRIMARY KEY (doc_type, invoice_date)) "
             "WITHOUT ROWID;") +
         drop_triggers(kDayTotalsTriggers) + "CREATE TRIGGER invoice_day_totals_insert AFTER INSERT ON invoices BEGIN " +
         day_change("NEW", "") +
         " END;"
         "CREATE TRIGGER invoice_day_totals_update AFTER UPDATE OF doc_type, invoice_date, grand_total, deleted_at ON "
         "invoices WHEN OLD.doc_type IS NOT NEW.doc_type OR OLD.invoice_date IS NOT NEW.invoice_date OR "
         "OLD.grand_total IS NOT NEW.grand_total OR (IFNULL(OLD.deleted_at, '') = '') IS NOT "
         "(IFNULL(NEW.deleted_at, '') = '') BEGIN " +
         day_change("OLD", "-") + day_change("NEW", "") +
         " END;"
         "CREATE TRIGGER invoice_day_totals_delete AFTER DELETE ON invoices BEGIN " +
         day_change("OLD", "-") + " END;";
}

}  // namespace

// The items whose name or barcode starts with a text, found by LIKE's own
// use of an index in ASCII-blind order (NOCASE folds ASCII letters only, as
// LIKE does); each index holds all that look-up reads.
constexpr const char* kItemSearchStartIndexes =
    "CREATE INDEX IF NOT EXISTS idx_item_search_rows_name ON item_search_rows (name COLLATE NOCASE, item_kind);"
    "CREATE INDEX IF NOT EXISTS idx_item_search_rows_barcode ON item_search_rows (barcode COLLATE NOCASE, "
    "item_kind, name);";

Result<void> ensure_item_search(Migration& m) {
  if (LG_TRY(m.table_exists("item_search_rows")) && LG_TRY(m.table_exists("item_search")) &&
      LG_TRY(all_triggers_present(m, kItemSearchTriggers))) {
    return m.run_ddl(kItemSearchStartIndexes);
  }
  LG_TRY(m.run_ddl(item_search_ddl()));
  LG_TRY(m.run_ddl(kItemSearchStartIndexes));
  return m.conn().execute_batch(
      "DELETE FROM item_search_rows;"
      "INSERT INTO item_search_rows (item_rowid, name, barcode, sku, item_kind) SELECT rowid, name, barcode, sku, "
      "item_kind FROM items;"
      "INSERT INTO item_search (item_search) VALUES ('rebuild');");
}

Result<void> ensure_sale_item_totals(Migration& m) {
  if (LG_TRY(m.table_exists("sale_item_totals")) && LG_TRY(all_triggers_present(m, kSaleTotalsTriggers))) {
    return {};
  }
  LG_TRY(m.run_ddl(sale_totals_ddl()));
  return m.conn().execute_batch(
      "DELETE FROM sale_item_totals;" + std::string(kTotalsColumns) + "SELECT " + period_kind("i") + ", " +
      period("i") +
      ", COALESCE(l.item_id, l.item_name), MAX(l.item_name), SUM(l.quantity), SUM(l.line_total), COUNT(*) FROM "
      "invoice_lines l JOIN invoices i ON i.id = l.invoice_id WHERE " +
      counted("i") +
      " AND COALESCE(l.item_id, l.item_name) IS NOT NULL GROUP BY 1, 2, 3;");
}

}  // namespace ledgora::schema

namespace ledgora::schema {

Result<void> ensure_invoice_day_totals(Migration& m) {
  if (LG_TRY(m.table_exists("invoice_day_totals")) && LG_TRY(all_triggers_present(m, kDayTotalsTriggers))) {
    return {};
  }
  LG_TRY(m.run_ddl(day_totals_ddl()));
  return m.conn().execute_batch(
      "DELETE FROM invoice_day_totals;" + std::string(kDayTotalsColumns) +
      "SELECT IFNULL(doc_type, ''), IFNULL(invoice_date, ''), SUM(CAST(ROUND(IFNULL(grand_total, 0) * 100) AS "
      "INTEGER)), COUNT(*) FROM invoices WHERE IFNULL(deleted_at, '') = '' GROUP BY 1, 2;");
}

}  // namespace ledgora::schema
