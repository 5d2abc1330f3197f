/*
 * Prints a ticket by writing its text to a temporary file and running `lp` on that file.
 * print_kot_text first picks a printer from the database, then lets a JobFile own the file while
 * the copies run one after another. The JobFile has to live until the last run ends, because its
 * destructor deletes the file. Failures come back as invalid-input errors with a message for the
 * user.
 */
#include "commands/restaurant/kot_print.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "base/ascii.h"
#include "base/text.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "platform/process.h"
#include "platform/write_all.h"
#include "records/queries_restaurant.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

constexpr std::chrono::milliseconds kLpTimeout{60000};
// Zero means no override. It is atomic so that setting it while another thread prints is no data
// race.
std::atomic<int64_t> test_timeout_ms{0};

constexpr const char* kNoPrinter = "no kitchen printer configured — add one in Settings → Printers";

struct KitchenPrinter {
  std::string name;
  int64_t copies = 1;
};

// Any failure of the first query, not just a missing row, leads to the default bill printer. A
// stored copy count below 1 is raised to 1, so 0 still prints one ticket.
Result<KitchenPrinter> choose_kitchen_printer(db::Connection& conn) {
  const auto read = read_tuple<std::string, int64_t>;
  auto row = db::query_one_row(conn, sql::query_kot_printer, {}, read);
  if (!row.ok()) row = db::query_one_row(conn, sql::query_default_bill_printer, {}, read);
  if (!row.ok()) return AppError::invalid(kNoPrinter);
  KitchenPrinter printer{trim_unicode(std::get<0>(*row)), std::max<int64_t>(std::get<1>(*row), 1)};
  if (printer.name.empty()) return AppError::invalid(kNoPrinter);
  // The match ignores case and position, so "Office PDF" is refused.
  if (ascii_lower(printer.name).find("pdf") != std::string::npos) {
    return AppError::invalid("kitchen printer cannot be a PDF printer");
  }
  return printer;
}

// The job file; removed when the job ends, however it ends.
class JobFile {
 public:
  ~JobFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

  // Creates a new file that no one else holds and writes `text` to it.
  Result<void> write(const std::string& text) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return fail(ec.message());
    const std::string path = (dir / ("ledgora_kot_" + new_uuid_v4() + ".txt")).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(std::strerror(errno));
    // The path is stored only once the open has succeeded, so the destructor removes no file that
    // this object did not create. It is stored before writing, so a half-written file is removed
    // too.
    path_ = path;
    if (const int err = platform::write_all(fd, text)) {
      ::close(fd);
      return fail(std::strerror(err));
    }
    // Closing can report a write error that came late, so it is checked before `lp` gets the file.
    if (::close(fd) != 0) return fail(std::strerror(errno));
    return {};
  }

 private:
  static AppError fail(const std::string& reason) { return AppError::invalid("could not write print job: " + reason); }
  std::string path_;
};

}  // namespace

void set_kot_print_timeout_for_tests(std::chrono::milliseconds timeout) { test_timeout_ms = timeout.count(); }

Result<void> print_kot_text(db::Connection& conn, const std::string& text) {
  const KitchenPrinter printer = LG_TRY(choose_kitchen_printer(conn));
  JobFile job;
  LG_TRY(job.write(text));
  platform::ProcessOptions options;
  const int64_t test_ms = test_timeout_ms.load();
  options.timeout = test_ms > 0 ? std::chrono::milliseconds(test_ms) : kLpTimeout;
  options.max_output_bytes = 64u << 10;
  // Each argument is passed on its own, so spaces in a printer name need no quoting; "--" ends the
  // options.
  const std::vector<std::string> argv = {"lp", "-d", printer.name, "--", job.path()};
  const std::string failed = "print failed (printer '" + printer.name + "'): ";
  // The first failure stops the loop. With 3 copies and a failure on the second, the first is
  // already handed over and the third is not tried.
  for (int64_t copy = 0; copy < printer.copies; ++copy) {
    auto ran = platform::run_process(argv, options);
    if (!ran.ok()) return AppError::invalid("failed to start print: " + ran.error().message);
    if (ran->timed_out) return AppError::invalid(failed + "timed out");
    if (!ran->succeeded()) return AppError::invalid(failed + trim_unicode(utf8_lossy(ran->err)));
  }
  return {};
}

}  // namespace ledgora::commands
