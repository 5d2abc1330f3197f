// Crash safety of a restore: a child process swaps two backups in over its
// open company again and again and is killed with SIGKILL at random moments.
// After every kill the company opens, passes its integrity check, and holds
// one backup's rows or the other's, never a mix.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "app/connections.h"
#include "app/db_state.h"
#include "base/uuid.h"
#include "commands/backup/backup_internal.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

// Parent and child open the same company by this name; the child inherits the data directory
// through the fork.
constexpr const char* kCompany = "swap";
constexpr int kKills = 30;

// Runs in the forked child and ends only by the kill or by fail(). It reports through the pipe:
// one "r" once the company is open, one "s" after each finished swap, or an error text in their
// place, which the parent's check for 's' catches.
[[noreturn]] void restore_loop(int out_fd, const std::string& a, const std::string& b) {
  auto fail = [&](const std::string& message) {
    (void)!write(out_fd, message.data(), message.size());
    // _exit skips the exit handlers and buffered output that the fork copied from the parent.
    _exit(3);
  };
  DbState state;
  auto conn = open_company_db(kCompany);
  if (!conn.ok()) fail("open: " + conn.error().message);
  **state.conn.lock() = std::make_unique<db::Connection>(std::move(conn).value());
  **state.company_id.lock() = kCompany;
  (void)!write(out_fd, "r", 1);
  for (;;) {
    // The order matters to the parent: after the first "s" the file holds a, after the second it
    // holds b.
    for (const std::string* image : {&a, &b}) {
      auto r = commands::backup::replace_company_database(state, kCompany, *image);
      if (!r.ok()) fail("restore: " + r.error().display());
      (void)!write(out_fd, "s", 1);
    }
  }
}

// "name|name|...;profile name" of a company database.
std::string contents(db::Connection& conn) {
  // The inner ORDER BY keeps the text independent of row order, as in "Anil|Asha|Ayesha;Shop A". A
  // failed query puts its error message into the text, so it matches neither wanted string.
  auto names = db::query_one_row(conn, "SELECT IFNULL(group_concat(name, '|'), '') FROM (SELECT name FROM parties ORDER BY name)",
                                 {}, db::text0);
  auto profile = db::query_one_row(conn, "SELECT name FROM business_profile WHERE id = 1", {}, db::text0);
  return (names.ok() ? *names : names.error().message) + ";" + (profile.ok() ? *profile : profile.error().message);
}

// Rewrites the open database in place and returns its bytes. The next call overwrites these rows,
// so the caller must take contents() before it.
std::string make_image(db::Connection& conn, const std::string& shop, const std::vector<std::string>& parties) {
  EXPECT_TRUE(db::execute(conn, "DELETE FROM parties").ok());
  for (const auto& p : parties) {
    EXPECT_TRUE(db::execute(conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES "
                                  "(?1, 'customer', ?2, 'x', 'x')", {new_uuid_v4(), p}).ok());
  }
  EXPECT_TRUE(db::execute(conn, "UPDATE business_profile SET name = ?1 WHERE id = 1", {shop}).ok());
  return db::serialize_database(conn).value();
}

TEST(RestoreCrashSafety, KilledRestoresLeaveOneBackupWhole) {
  testing::TempDataDir data_dir;
  std::string a, b;
  std::string want_a, want_b;
  {
    auto conn = open_company_db(kCompany);
    ASSERT_TRUE(conn.ok()) << conn.error().message;
    a = make_image(*conn, "Shop A", {"Anil", "Asha", "Ayesha"});
    want_a = contents(*conn);
    std::vector<std::string> many;
    // Names run from "Bharat 1000" to "Bharat 1199". None occurs in the first image, so a mix of
    // the two would equal neither text.
    for (int i = 0; i < 200; ++i) many.push_back("Bharat " + std::to_string(1000 + i));
    b = make_image(*conn, "Shop B", many);
    want_b = contents(*conn);
  }  // closed before any child starts

  // The fixed seed repeats the drawn waits; where each kill lands still depends on timing.
  std::mt19937 rng(2024);
  int saw_a = 0, saw_b = 0;
  for (int kill_no = 0; kill_no < kKills; ++kill_no) {
    SCOPED_TRACE("kill " + std::to_string(kill_no));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      restore_loop(fds[1], a, b);
    }
    // With the parent's write end closed, a child that dies early ends the pipe, so poll returns
    // at once instead of running into its timeout.
    close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1) << "the child did not start";
    char c = 0;
    // One byte per read, so that any "s" already queued stays for the loop below.
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    ASSERT_EQ(c, 'r');
    // One restore's time, then a kill somewhere inside the first or second
    // restore after it, so that both images are hit at every stage.
    const auto started = std::chrono::steady_clock::now();
    const int wait_for = std::uniform_int_distribution<int>(1, 2)(rng);
    std::chrono::microseconds one_restore{0};
    for (int done = 0; done < wait_for; ++done) {
      ASSERT_EQ(poll(&ready, 1, 20000), 1) << "the child restored nothing";
      ASSERT_EQ(read(fds[0], &c, 1), 1);
      ASSERT_EQ(c, 's') << "the child failed";
      if (done == 0) {
        one_restore = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
      }
    }
    // A quarter beyond the measured time lets the kill also fall after the swap: 8000 µs gives a
    // span of 10001, so a sleep of 0 to 10001 µs. The added 1 keeps the span above zero.
    const int span = static_cast<int>(one_restore.count() * 5 / 4) + 1;
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, span)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped, nothing else holds the company open or writes to the pipe.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string message(512, '\0');
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    ssize_t n = read(fds[0], message.data(), message.size());
    close(fds[0]);
    // A child that left through fail() has exited with code 3, not by signal, and its message is
    // shown here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << (n > 0 ? message.substr(0, n) : "");

    auto conn = open_company_db(kCompany);
    ASSERT_TRUE(conn.ok()) << conn.error().message;
    auto integrity = db::query_one_row(*conn, "PRAGMA integrity_check", {}, db::text0);
    ASSERT_TRUE(integrity.ok());
    EXPECT_EQ(*integrity, "ok");
    const std::string now = contents(*conn);
    EXPECT_TRUE(now == want_a || now == want_b) << now.substr(0, 200);
    // Each comparison adds 0 or 1; the two texts differ, so one kill raises at most one counter.
    saw_a += now == want_a;
    saw_b += now == want_b;
  }
  // The kills landed at different points of the cycle.
  EXPECT_GT(saw_a, 0);
  EXPECT_GT(saw_b, 0);
}

}  // namespace
}  // namespace ledgora
