// Raw TCP clients for the servers' guard tests: a connection that sends
// part of a request and then nothing, or a flood of header lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace ledgora::testing {

// A connected socket to 127.0.0.1:port; closed on destruction.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends all of text; false once the peer has closed or refused.
  bool send(const std::string& text);
  // Reads until the peer closes, max bytes, or the time-out.
  std::string read_some(std::chrono::milliseconds timeout, std::size_t max = 4096);
  // Reads until `text` has arrived (true) or the time-out passes (false).
  bool read_until(std::string_view text, std::chrono::milliseconds timeout);
  // True when the peer has closed the connection within the time-out.
  bool closed_by_peer(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};

// The process's resident memory in KiB (VmRSS).
long resident_kib();

}  // namespace ledgora::testing
