// write_all: every byte through short writes, and the failing write's errno;
// read_exactly_at: a range read back whole, a file that ends first.
#include "platform/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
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

TEST(ReadExactlyAt, ReadsTheRangeAndSaysWhenTheFileEndsFirst) {
  const int fd = ::memfd_create("read-exactly", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write_all(fd, "0123456789"), 0);
  char got[4] = {};
  EXPECT_EQ(read_exactly_at(fd, got, sizeof got, 3), 0);
  EXPECT_EQ(std::string(got, sizeof got), "3456");
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 10);  // the position stays where the write left it
  EXPECT_EQ(read_exactly_at(fd, got, sizeof got, 8), EIO);
  EXPECT_EQ(read_exactly_at(fd, got, 0, 10), 0);
  ::close(fd);
  EXPECT_EQ(read_exactly_at(fd, got, 1, 0), EBADF);
}

}  // namespace
}  // namespace ledgora::platform
