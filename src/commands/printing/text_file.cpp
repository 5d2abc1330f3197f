// save_text_file: a text made by the interface (a CSV export, the party
// template) written to the file the user chose in the save dialog.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/text.h"
#include "commands/printing/printing_commands.h"
#include "platform/write_all.h"

namespace ledgora::commands {

Result<void> save_text_file(std::string path, std::string contents) {
  if (trim_unicode(path).empty()) return AppError::invalid("choose where to save the file");
  // The bytes as passed: no byte-order mark, no line-end change, no folders made.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return AppError::io(path + ": " + std::strerror(errno));
  if (const int err = platform::write_all(fd, contents)) {
    ::close(fd);
    return AppError::io(path + ": " + std::strerror(err));
  }
  if (::close(fd) != 0) return AppError::io(path + ": " + std::strerror(errno));
  return {};
}

}  // namespace ledgora::commands
