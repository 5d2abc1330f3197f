/*
 * Both loops carry on from the count already moved, so a short or interrupted call only costs
 * another turn.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace ledgora::platform {

int write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A count of 0 sets no errno, so EIO is returned instead of a stale value.
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int read_exactly_at(int fd, void* out, size_t len, uint64_t offset) {
  char* to = static_cast<char*>(out);
  size_t got = 0;
  while (got < len) {
    const ssize_t n = ::pread(fd, to + got, len - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    got += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace ledgora::platform
