/*
 * Checks three environment variables at each call and, when they fit, leaves an empty file for a
 * watcher and blocks the calling thread.
 */
#include "base/test_pause.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace ledgora {

void test_pause_point(std::string_view place) {
  const char* hooks = std::getenv("LEDGORA_TEST_HOOKS");
  const char* at = std::getenv("LEDGORA_TEST_PAUSE_AT");
  const char* file = std::getenv("LEDGORA_TEST_PAUSE_FILE");
  if (!hooks || std::strcmp(hooks, "1") != 0 || !at || place != at || !file || !*file) return;
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  // pause returns after a handled signal, hence the loop.
  for (;;) ::pause();
}

}  // namespace ledgora
