// Crash safety of save_invoice: a child process saves and edits invoices in a
// loop and is killed with SIGKILL at random moments. After every kill the
// database must pass its integrity check, and every document present must
// have all its lines, movements, payments and balance effects, while the
// ones that never committed left nothing behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "app/connections.h"
#include "app/db_state.h"
#include "base/uuid.h"
#include "commands/program/program_table.h"
#include "dispatch/command_table.h"
#include "records/json.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

constexpr const char* kCrashCompany = "crash";
constexpr int kSaveKills = 36;

// The child: saves until it is killed. Writes 'r' once ready, or a message
// and exits 3 when a save fails.
[[noreturn]] void save_loop(int out_fd, const std::string& party_id, const std::vector<std::string>& items) {
  auto fail = [&](const std::string& message) {
    (void)!write(out_fd, message.data(), message.size());
    _exit(3);
  };
  DbState state;
  auto conn = open_company_connection(kCrashCompany);
  if (!conn.ok()) fail("open: " + conn.error().message);
  **state.conn.lock() = std::make_unique<db::Connection>(std::move(conn).value());
  **state.company_id.lock() = kCrashCompany;
  std::mt19937 rng(static_cast<unsigned>(getpid()));
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  (void)!write(out_fd, "r", 1);
  for (;;) {
    nlohmann::json input = {{"doc_type", "sale"}, {"party_id", party_id}, {"invoice_date", "2024-08-01"}};
    if (pick(0, 9) < 3) {
      // An edit keeps the paid amount, so that it still matches the payments taken at billing.
      auto guard = state.conn.lock();
      auto target = db::query_optional_row(***guard, "SELECT id, paid_amount FROM invoices ORDER BY random() LIMIT 1",
                                           {}, [](const db::Row& r) -> Result<std::pair<std::string, double>> {
                                             return std::make_pair(LG_TRY(r.read_text(0)), LG_TRY(r.read_f64(1)));
                                           });
      if (target.ok() && *target) {
        input["id"] = (*target)->first;
        input["paid_amount"] = (*target)->second;
      }
    }
    if (!input.contains("id")) {
      const int paid = pick(0, 10);
      if (pick(0, 1)) {
        input["payments"] = {{{"mode", "cash"}, {"amount", paid / 2}}, {{"mode", "upi"}, {"amount", paid - paid / 2}}};
      } else {
        input["paid_amount"] = paid;
      }
    }
    const int lines = pick(1, 4);
    input["notes"] = std::to_string(lines);
    for (int i = 0; i < lines; ++i) {
      input["lines"].push_back({{"item_id", items[static_cast<size_t>(pick(0, 2))]},
                                {"item_name", "line"},
                                {"quantity", pick(1, 3)},
                                {"price", pick(10, 50)}});
    }
    const InJson args = {{"input", input}};
    dispatch::CallContext ctx{&state, nullptr};
    dispatch::Payload payload{&args};
    dispatch::Answer answer = dispatch::run_command(commands::program_table(), ctx, "save_invoice", payload);
    if (!answer.ok) fail("save: " + answer.text);
    // Tells the parent a document was committed: "n" new, "e" an edit.
    (void)!write(out_fd, input.contains("id") ? "e" : "n", 1);
  }
}

int64_t count_where(db::Connection& conn, const std::string& sql) {
  auto r = db::query_one_row(conn, sql, {}, db::i64_0);
  EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : -1;
}

void expect_whole_documents(db::Connection& conn, const std::string& party_id) {
  auto integrity = db::query_one_row(conn, "PRAGMA integrity_check", {}, db::text0);
  ASSERT_TRUE(integrity.ok());
  EXPECT_EQ(*integrity, "ok");
  // Every document has the lines it was saved with (their count is in its notes).
  EXPECT_EQ(count_where(conn, "SELECT COUNT(*) FROM invoices i WHERE CAST(i.notes AS INTEGER) != "
                              "(SELECT COUNT(*) FROM invoice_lines l WHERE l.invoice_id = i.id)"), 0);
  EXPECT_EQ(count_where(conn, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id NOT IN (SELECT id FROM invoices)"), 0);
  // Its movements net to its current lines, item by item; no movement without its document.
  EXPECT_EQ(count_where(conn, "SELECT COUNT(*) FROM invoices i, items it WHERE "
                              "IFNULL((SELECT SUM(change_qty) FROM stock_movements m WHERE m.ref_id = i.id AND "
                              "m.item_id = it.id), 0) != -IFNULL((SELECT SUM(quantity) FROM invoice_lines l WHERE "
                              "l.invoice_id = i.id AND l.item_id = it.id), 0)"), 0);
  EXPECT_EQ(count_where(conn, "SELECT COUNT(*) FROM stock_movements WHERE ref_id NOT IN (SELECT id FROM invoices)"), 0);
  EXPECT_EQ(count_where(conn, "SELECT COUNT(*) FROM items it WHERE it.stock_qty != 1000 + "
                              "IFNULL((SELECT SUM(change_qty) FROM stock_movements m WHERE m.item_id = it.id), 0)"), 0);
  // Payments: one allocation each, adding up to the paid amount of their document.
  EXPECT_EQ(count_where(conn, "SELECT COUNT(*) FROM payments p WHERE "
                              "(SELECT COUNT(*) FROM payment_allocations a WHERE a.payment_id = p.id) != 1"), 0);
  EXPECT_EQ(count_where(conn, "SELECT COUNT(*) FROM invoices i WHERE i.paid_amount != "
                              "IFNULL((SELECT SUM(amount) FROM payment_allocations a WHERE a.invoice_id = i.id), 0)"), 0);
  // The party's balance is the unpaid part of the documents present.
  auto balance = db::query_one_row(
      conn, "SELECT p.balance - IFNULL((SELECT SUM(grand_total - paid_amount) FROM invoices), 0) FROM parties p "
            "WHERE p.id = ?1",
      {party_id}, db::f64_0);
  ASSERT_TRUE(balance.ok());
  EXPECT_EQ(*balance, 0);
  // The counter moved only with committed documents.
  EXPECT_EQ(count_where(conn, "SELECT IFNULL((SELECT next_number FROM doc_counters WHERE doc_type = 'sale'), 1) - "
                              "(SELECT COUNT(*) FROM invoices) - 1"), 0);
}

TEST(InvoiceCrashSafety, KilledSavesLeaveWholeDocumentsOrNothing) {
  testing::TempDataDir data_dir;
  std::string party_id;
  std::vector<std::string> items;
  {
    auto conn = open_company_db(kCrashCompany);
    ASSERT_TRUE(conn.ok()) << conn.error().message;
    party_id = new_uuid_v4();
    ASSERT_TRUE(db::execute(*conn,
                            "INSERT INTO parties (id, party_type, name, created_at, updated_at) "
                            "VALUES (?1, 'customer', 'Crash test', 'seed', 'seed')",
                            {party_id})
                    .ok());
    for (int i = 0; i < 3; ++i) {
      items.push_back(new_uuid_v4());
      ASSERT_TRUE(db::execute(*conn,
                              "INSERT INTO items (id, name, stock_qty, created_at, updated_at) "
                              "VALUES (?1, ?2, 1000, 'seed', 'seed')",
                              {items.back(), "Item " + std::to_string(i)})
                      .ok());
      // Batches make the sale lines write more.
      ASSERT_TRUE(db::execute(*conn,
                              "INSERT INTO item_batches (id, item_id, batch_no, qty, created_at, updated_at) "
                              "VALUES (?1, ?2, 'B', 100000, 'seed', 'seed')",
                              {new_uuid_v4(), items.back()})
                      .ok());
    }
  }  // closed before any child starts

  std::mt19937 rng(12345);
  int64_t previous = 0;
  int grew = 0;
  for (int kill_no = 0; kill_no < kSaveKills; ++kill_no) {
    SCOPED_TRACE("kill " + std::to_string(kill_no));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      save_loop(fds[1], party_id, items);
    }
    close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1) << "the child did not start";
    char first = 0;
    ASSERT_EQ(read(fds[0], &first, 1), 1);
    ASSERT_EQ(first, 'r');
    // Kill at a random moment after the child has committed a new document,
    // so every round makes progress however slow the build is.
    for (char c = 0; c != 'n';) {
      ASSERT_EQ(poll(&ready, 1, 20000), 1) << "the child saved nothing";
      ASSERT_EQ(read(fds[0], &c, 1), 1);
      if (c != 'n' && c != 'e') {
        std::string rest(512, '\0');
        ssize_t got = read(fds[0], rest.data(), rest.size());
        FAIL() << "the child failed: " << c << (got > 0 ? rest.substr(0, static_cast<size_t>(got)) : "");
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 8000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string message(512, '\0');
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    ssize_t n = read(fds[0], message.data(), message.size());
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << (n > 0 ? message.substr(0, n) : "");

    auto conn = open_company_connection(kCrashCompany);
    ASSERT_TRUE(conn.ok()) << conn.error().message;
    expect_whole_documents(*conn, party_id);
    const int64_t now_count = count_where(*conn, "SELECT COUNT(*) FROM invoices");
    if (now_count > previous) ++grew;
    previous = now_count;
    if (::testing::Test::HasFailure()) break;
  }
  // The children did save between the kills: each round waits for at least
  // one new document, and a slow build may commit no more than that one.
  EXPECT_GT(grew, kSaveKills / 2);
  EXPECT_GE(previous, kSaveKills);
}

}  // namespace
}  // namespace ledgora
