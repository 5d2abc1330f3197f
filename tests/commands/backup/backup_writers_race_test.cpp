// Two writers of one backup file at once, one of them held still part-way:
// each file write has temporary files of its own, so the file left is one
// whole file; and a cloud restore that meets a running automatic backup is
// refused before it touches the local backup file.
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/connections.h"
#include "commands/backup/auto_backup.h"
#include "commands/backup/backup_fixture.h"
#include "commands/backup/backup_internal.h"
#include "crypto/backup_crypto.h"

namespace ledgora::testing {
namespace {

namespace fs = std::filesystem;

// Holds the first file write of one thread still once its temporary file is
// made, until released; every other write passes.
class WriterPause {
 public:
  WriterPause() {
    commands::backup::set_backup_write_pause_for_tests([this] {
      if (!held_here) return;
      held_here = false;
      std::unique_lock<std::mutex> lock(mu_);
      held_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return released_; });
    });
  }
  ~WriterPause() { commands::backup::set_backup_write_pause_for_tests({}); }

  // Runs work on a thread of its own; answers once its write is held (true)
  // or once the work has ended without writing (false).
  template <class Work>
  bool start_held(Work work) {
    thread_ = std::thread([this, work] {
      held_here = true;
      work();
      std::lock_guard<std::mutex> lock(mu_);
      ended_ = true;
      cv_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return held_ || ended_; });
    return held_;
  }
  void release_and_join() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  static thread_local bool held_here;
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false, ended_ = false, released_ = false;
  std::thread thread_;
};

thread_local bool WriterPause::held_here = false;

std::vector<std::string> sorted_names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class BackupWritersRace : public BackupFixture {};

TEST_F(BackupWritersRace, TwoWritersOfOneFileLeaveOneWholeFile) {
  TempDir dir;
  const std::string target = dir.path() + "/ledgora_shop1.ledgorabak";
  const std::string slow(1000, 'a'), quick(3000, 'b');
  Result<void> slow_done = ok_result();
  {
    WriterPause pause;
    const bool held = pause.start_held([&] { slow_done = commands::backup::write_file_replacing(target, slow); });
    EXPECT_TRUE(held);
    // The quick writer starts and ends while the slow one holds its file open.
    ASSERT_TRUE(commands::backup::write_file_replacing(target, quick).ok());
    EXPECT_EQ(read_file(target), quick);
    pause.release_and_join();
  }
  ASSERT_TRUE(slow_done.ok()) << slow_done.error().message;
  EXPECT_EQ(read_file(target), slow);  // the last move wins, whole
  EXPECT_EQ(sorted_names_in(dir.path()), std::vector<std::string>{"ledgora_shop1.ledgorabak"});
}

TEST_F(BackupWritersRace, ACloudRestoreWaitsForNoAutomaticBackup) {
  sign_in("asha@example.com", "tok-1");
  json saved = ok("create_local_backup");
  const std::string local_file = saved["path_or_file_id"];
  const std::string plain = crypto::decrypt_backup(read_file(local_file), device_id()).value();
  portal_.reply("GET", "/api/backups/b1", 200,
                json{{"id", "b1"},
                     {"data_base64", crypto::base64_encode(crypto::encrypt_backup(plain, "ledgora-cloud-v1:tok-1").value())},
                     {"key_id", "account-token-v1"}}
                    .dump());
  portal_.reply("POST", "/api/backups", 201, R"({"id":"fresh"})");
  add_party("Zoya");
  ASSERT_TRUE(app_pref_set("backup_schedule", "1h").ok());
  ASSERT_TRUE(app_pref_set("backup_last_auto_at", "").ok());

  NullAppHandle app;
  {
    WriterPause pause;
    const bool held = pause.start_held([&] { commands::auto_backup_tick(app, state_); });
    EXPECT_TRUE(held);
    // The automatic backup holds the lock while it writes the local file.
    EXPECT_EQ(err("restore_cloud_backup", json{{"apiBaseUrl", base()}, {"backupId", "b1"}}.dump()),
              "backup error: A backup is already running");
    pause.release_and_join();
  }
  // The local file is the automatic backup's, whole, and its slot says so.
  EXPECT_EQ(parties_in_backup(read_file(local_file), device_id()),
            (std::vector<std::string>{"Meena", "Ravi", "Zoya"}));
  json list = ok("list_backups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], "ok");
  EXPECT_EQ(list[0]["size_bytes"], static_cast<int64_t>(read_file(local_file).size()));
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi", "Zoya"}));

  // Afterwards the restore goes through.
  ok("restore_cloud_backup", json{{"apiBaseUrl", base()}, {"backupId", "b1"}}.dump());
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi"}));
  for (const std::string& name : sorted_names_in(fs::path(local_file).parent_path())) {
    EXPECT_TRUE(name.ends_with(".ledgorabak")) << name;  // no temporary file left
  }
}

}  // namespace
}  // namespace ledgora::testing
