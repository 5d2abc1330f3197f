// Writing a whole buffer to a file descriptor.
#pragma once

#include <string_view>

namespace ledgora::platform {

// Writes every byte of `bytes` to fd, going on after short writes and
// interrupted ones. Answers 0, or the errno of the write that failed (EIO
// for one that wrote nothing). The descriptor stays open either way.
int write_all(int fd, std::string_view bytes);

}  // namespace ledgora::platform
