// save_text_file: a text made by the interface (a CSV export, the party
// template) written to the file the user chose in the save dialog.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/text.h"
#include "commands/printing/printing_commands.h"

namespace ledgora::commands {

Result<void> save_text_file(std::string path, std::string contents) {
  if (trim_unicode(path).empty()) return AppError::invalid("choose where to save the file");
  // The bytes as passed: no byte-order mark, no line-end change, no folders made.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return AppError::io(path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return AppError::io(path + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return AppError::io(path + ": " + std::strerror(errno));
  return {};
}

}  // namespace ledgora::commands
