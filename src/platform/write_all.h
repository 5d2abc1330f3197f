// Writing a whole buffer to a file descriptor, and reading one back at an
// offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ledgora::platform {

// Writes every byte of `bytes` to fd, going on after short writes and
// interrupted ones. Answers 0, or the errno of the write that failed (EIO
// for one that wrote nothing). The descriptor stays open either way.
int write_all(int fd, std::string_view bytes);

// Reads exactly len bytes at offset with pread (the descriptor's position
// stays), going on after short and interrupted reads. Answers 0, or the
// errno of the read that failed (EIO when the file ends first).
int read_exactly_at(int fd, void* out, size_t len, uint64_t offset);

}  // namespace ledgora::platform
