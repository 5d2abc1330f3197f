/*
 * Reads a company's SQLite file into the maps of a Books value and turns such a value into lines
 * of text that can be compared. read_books runs plain SELECTs inside one transaction and loads
 * documents and payments before their lines and allocations, because the children are attached by
 * looking up a parent already in the map. SQL failures are not thrown; they gather in
 * Books::errors, so look there before relying on the maps. winning_documents works only on the
 * value in memory and can run long after the file is closed.
 */
#include "support/shop_books.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace ledgora::testing {

namespace {

// One result cell: NULL reads as "" and 0.
struct Cell {
  std::string text;
  double number = 0;
};
using Row = std::vector<Cell>;

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) {
    // SQLite usually hands back a handle even when opening fails. The message is read from it and
    // the destructor still closes it; db_ is null only when memory ran out.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      error_ = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "no memory");
    }
    // Another process may hold a lock on the file, so a query retries for up to 5 seconds before
    // it reports busy.
    if (db_) sqlite3_busy_timeout(db_, 5000);
  }
  ~ReadOnlyFile() { sqlite3_close(db_); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  const std::string& error() const { return error_; }

  // Runs one statement and copies out its rows. After a failed open it returns nothing and adds no
  // error, since error() already holds the reason. When a read breaks off midway, the rows fetched
  // so far are still returned and the error tells the caller they are incomplete.
  std::vector<Row> rows(const char* sql, std::vector<std::string>& errors) {
    std::vector<Row> out;
    if (!error_.empty()) return out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      errors.push_back(std::string("cannot read: ") + sql + ": " + sqlite3_errmsg(db_));
      return out;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      Row row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        Cell cell;
        if (sqlite3_column_type(stmt, c) != SQLITE_NULL) {
          // Both forms are kept for a value that is not NULL: an integer 1 gives number 1 and text
          // "1", while a name such as "abc" gives number 0. The text is copied because SQLite's
          // pointer is good only until the next step.
          cell.number = sqlite3_column_double(stmt, c);
          cell.text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        }
        row.push_back(std::move(cell));
      }
      out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) errors.push_back(std::string("read failed: ") + sql + ": " + sqlite3_errmsg(db_));
    // sqlite3_close refuses to close a connection that still has an open statement, so this must
    // run after a failed read too.
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

// Rounds instead of cutting off: 19.99 * 100 is 1998.9999999999998 in a double, which a plain cast
// would make 1998 instead of 1999.
int64_t paise(double rupees) { return std::llround(rupees * 100); }

std::string qty_text(double q) {
  // The stream's default of six significant digits prints 3.0 as "3" and 0.1 + 0.2 as "0.3", so
  // tiny floating-point differences do not show in the text.
  std::ostringstream s;
  s << q;
  return s.str();
}

}  // namespace

std::string rupees_text(int64_t paise) {
  // The sign is written separately because -50 / 100 is 0 and would lose it; -50 paise gives
  // "-0.50".
  const int64_t whole = std::llabs(paise);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", paise < 0 ? "-" : "", static_cast<long long>(whole / 100),
                static_cast<long long>(whole % 100));
  return buf;
}

Books read_books(const std::string& path) {
  Books b;
  ReadOnlyFile file(path);
  if (!file.error().empty()) {
    b.errors.push_back(file.error());
    return b;
  }
  auto& e = b.errors;
  // Without the transaction a commit by another process between two SELECTs could show lines whose
  // document the first query had not seen.
  file.rows("BEGIN", e);
  for (const Row& r : file.rows("SELECT id, doc_type, invoice_number, IFNULL(party_id, ''), "
                                "IFNULL(source_doc_id, ''), IFNULL(TRIM(deleted_at), '') = '', grand_total, "
                                "paid_amount, balance_amount, status FROM invoices",
                                e)) {
    // The values fill BookDocument by position, so the SELECT's columns and the struct's fields
    // must be changed together. The last braces are the lines, added by the next query.
    b.documents[r[0].text] = {r[1].text,          r[2].text,          r[3].text,          r[4].text, r[5].number != 0,
                              paise(r[6].number), paise(r[7].number), paise(r[8].number), r[9].text, {}};
  }
  for (const Row& r : file.rows("SELECT invoice_id, id, IFNULL(item_id, ''), IFNULL(variant_id, ''), quantity, price "
                                "FROM invoice_lines ORDER BY invoice_id, id",
                                e)) {
    // find is used because operator[] would create an empty document for a stray line; such a line
    // is reported and skipped.
    auto doc = b.documents.find(r[0].text);
    if (doc == b.documents.end()) {
      e.push_back("a line of no document: " + r[1].text);
      continue;
    }
    doc->second.lines.push_back({r[1].text, r[2].text, r[3].text, r[4].number, paise(r[5].number)});
  }
  for (const Row& r : file.rows("SELECT id, payment_type, IFNULL(party_id, ''), IFNULL(notes, ''), amount, "
                                "IFNULL(TRIM(deleted_at), '') = '' FROM payments",
                                e)) {
    b.payments[r[0].text] = {r[1].text, r[2].text, r[3].text, paise(r[4].number), r[5].number != 0, {}};
  }
  for (const Row& r : file.rows("SELECT payment_id, id, invoice_id, amount FROM payment_allocations "
                                "ORDER BY payment_id, id",
                                e)) {
    auto pay = b.payments.find(r[0].text);
    if (pay == b.payments.end()) {
      e.push_back("an allocation of no payment: " + r[1].text);
      continue;
    }
    pay->second.allocations.push_back({r[1].text, r[2].text, paise(r[3].number)});
  }
  for (const Row& r : file.rows("SELECT id, item_id, IFNULL(variant_id, ''), reason, change_qty FROM stock_movements "
                                "WHERE IFNULL(ref_id, '') = ''",
                                e)) {
    b.movements[r[0].text] = {r[1].text, r[2].text, r[3].text, r[4].number};
  }
  for (const Row& r : file.rows("SELECT id, name, opening_stock, stock_qty FROM items", e)) {
    b.items[r[0].text] = {r[1].text, r[2].number, r[3].number};
  }
  for (const Row& r : file.rows("SELECT id, item_id, is_active, IFNULL(stock_qty, 0) FROM item_variants", e)) {
    b.variants[r[0].text] = {r[1].text, r[2].number != 0, r[3].number};
  }
  for (const Row& r : file.rows("SELECT id, name, opening_balance, balance FROM parties", e)) {
    b.parties[r[0].text] = {r[1].text, paise(r[2].number), paise(r[3].number)};
  }
  file.rows("COMMIT", e);
  return b;
}

// Quantities, prices, payment amounts and opening values are part of the text. Stored totals, paid
// and due amounts, status, current stock and party balances are not, so files that differ only in
// those give equal sets.
std::set<std::string> winning_documents(const Books& b) {
  std::set<std::string> out;
  for (const auto& [id, d] : b.documents) {
    std::string text = "document " + id + " " + d.doc_type + " " + d.number + " party " + d.party + " from " +
                       d.source + (d.live ? " live" : " revoked");
    for (const BookLine& l : d.lines) {
      text += " | " + l.id + " " + l.item + "/" + l.variant + " " + qty_text(l.qty) + " x " + rupees_text(l.price);
    }
    out.insert(text);
  }
  for (const auto& [id, p] : b.payments) {
    std::string text = "payment " + id + " " + p.payment_type + " " + rupees_text(p.amount) + " party " + p.party +
                       " \"" + p.notes + "\"" + (p.live ? " live" : " deleted");
    for (const BookAllocation& a : p.allocations) text += " | " + a.id + " " + a.invoice + " " + rupees_text(a.amount);
    out.insert(text);
  }
  for (const auto& [id, m] : b.movements) {
    out.insert("movement " + id + " " + m.item + "/" + m.variant + " " + qty_text(m.qty) + " " + m.reason);
  }
  for (const auto& [id, i] : b.items) out.insert("item " + id + " " + i.name + " opening " + qty_text(i.opening));
  for (const auto& [id, v] : b.variants) {
    out.insert("variant " + id + " of " + v.item + (v.active ? " active" : " inactive"));
  }
  for (const auto& [id, p] : b.parties) out.insert("party " + id + " " + p.name + " opening " + rupees_text(p.opening));
  return out;
}

}  // namespace ledgora::testing
