// Test support: a temporary data folder for the whole test, and a way to run
// commands through the dispatcher exactly as the interface would.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dispatch/command_table.h"

namespace ledgora::testing {

// True in the sanitizer build, where a test whose size only costs time may
// run a smaller case.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// A stamp to the whole second (a stamp's fraction carries the writing PC's
// node part and the clock's step past the last stamp), for comparing a
// stamp with the test clock's time; the text itself when it is no stamp.
std::string stamp_second(const std::string& stamp);

// Makes a fresh folder and points LEDGORA_DATA_DIR at it; removes it after.
class TempDataDir {
 public:
  TempDataDir();
  ~TempDataDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool had_previous_ = false;
};

// A fresh temporary directory (not the data folder); removed after.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs commands on its own DbState, in a fresh data folder.
class CommandFixture : public ::testing::Test {
 protected:
  // Waits for sync workers and stops a LAN server started on state_.
  ~CommandFixture() override;
  // The answer line: {"ok":...} or {"err":"..."}.
  std::string call(const std::string& name, const std::string& args_json = "{}");
  // The answer as JSON (ok value or err text), failing the test on the other.
  nlohmann::json ok(const std::string& name, const std::string& args_json = "{}");
  std::string err(const std::string& name, const std::string& args_json = "{}");

  TempDataDir data_dir_;
  DbState state_;
  NullAppHandle app_;
};

}  // namespace ledgora::testing
