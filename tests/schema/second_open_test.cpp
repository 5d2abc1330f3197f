// A shop file opened a second time in one process (a sync step's private
// connection beside the shared one) keeps the first connection's locks: if
// they were dropped, another process closing its connection would take the
// file for its own, check the WAL away and leave the first connection
// reading pages that are gone ("database disk image is malformed").
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/connections.h"
#include "records/db.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

// SQLite's shared lock: a read lock on this byte range of the main file.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;

// Whether another process finds the file's shared lock taken (F_GETLK sees
// only other processes' locks, hence the child).
bool another_process_sees_a_reader(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ::_exit(2);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kSharedFirst;
    probe.l_len = kSharedSize;
    if (::fcntl(fd, F_GETLK, &probe) != 0) ::_exit(2);
    ::_exit(probe.l_type == F_UNLCK ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  return WEXITSTATUS(status) == 0;
}

TEST(SecondOpen, KeepsTheFirstConnectionsLocks) {
  testing::TempDataDir data;
  auto shared = open_company_db("shop1");
  ASSERT_TRUE(shared.ok()) << shared.error().display();
  const std::string path = *company_db_path("shop1");
  ASSERT_TRUE(another_process_sees_a_reader(path));

  // Each way a second connection comes to the file, opened and closed again.
  {
    auto again = open_company_db("shop1");
    ASSERT_TRUE(again.ok()) << again.error().display();
  }
  EXPECT_TRUE(another_process_sees_a_reader(path)) << "open_company_db";
  {
    auto plain = db::Connection::open(path, {.create = true});
    ASSERT_TRUE(plain.ok()) << plain.error().display();
  }
  EXPECT_TRUE(another_process_sees_a_reader(path)) << "Connection::open";
  {
    auto fresh = open_company_connection("shop1");
    ASSERT_TRUE(fresh.ok()) << fresh.error().display();
  }
  EXPECT_TRUE(another_process_sees_a_reader(path)) << "open_company_connection";
  EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
  EXPECT_GT(*db::query_one_row(*shared, "SELECT COUNT(*) FROM item_units", {}, db::i64_0), 0);
}

}  // namespace
}  // namespace ledgora
