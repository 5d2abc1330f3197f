// write_all: every byte through short writes, and the failing write's errno.
#include "platform/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace ledgora::platform {
namespace {

TEST(WriteAll, AFullPipeTakesEveryByteInOrder) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string bytes(1 << 20, '\0');  // far beyond a pipe's buffer: the writes come back short
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
  std::string read_back;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) read_back.append(buf, static_cast<size_t>(n));
  });
  EXPECT_EQ(write_all(fds[1], bytes), 0);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(read_back, bytes);
}

TEST(WriteAll, AFailingWriteAnswersItsErrno) {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write_all(fd, "x"), EBADF);
  EXPECT_EQ(write_all(fd, ""), 0);  // nothing to write: no write is made
  ::close(fd);
}

}  // namespace
}  // namespace ledgora::platform
