// Temporary files handed to a helper program (the page for the browser, the
// receipt job for lp). They live in a private folder of this user (0700,
// checked to be ours and not a link), are created exclusively (O_EXCL,
// O_NOFOLLOW, mode 0600) under a name with a random part, and are removed
// when the TempPrintFile goes away, on every path. A write that fails leaves
// no file behind.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ledgora::commands {

class TempPrintFile {
 public:
  // `prefix` + uuid_hex32() + `suffix` in the private folder,
  // holding `contents`. Fails Io with "<what>: " + the system's text.
  static Result<TempPrintFile> write(std::string_view prefix, std::string_view suffix, std::string_view contents,
                                     std::string_view what);
  // Same, with the name part given (already random, e.g. a UUID).
  static Result<TempPrintFile> write_named(std::string_view name, std::string_view contents, std::string_view what);

  TempPrintFile(TempPrintFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempPrintFile& operator=(TempPrintFile&&) = delete;
  TempPrintFile(const TempPrintFile&) = delete;
  ~TempPrintFile();

  const std::string& path() const { return path_; }

 private:
  explicit TempPrintFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The private folder: $TMPDIR (else /tmp) + "/ledgora-print-<uid>".
Result<std::string> private_print_folder();

// How long the browser or lp may run: 60 s, or LEDGORA_PRINT_TIMEOUT_MS.
std::chrono::milliseconds helper_timeout();

// The 32 lower-case hex digits of a new random version-4 UUID.
std::string uuid_hex32();

// "file://" + the absolute path with every byte outside [A-Za-z0-9-._~/]
// percent-encoded.
std::string file_url(std::string_view absolute_path);

}  // namespace ledgora::commands
