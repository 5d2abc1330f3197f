// Named places where a test stops the process to kill it there: with
// LEDGORA_TEST_HOOKS=1 and LEDGORA_TEST_PAUSE_AT naming the place, the
// process makes the file LEDGORA_TEST_PAUSE_FILE when it gets there and
// then waits for ever. A user's program never has the variables set.
#pragma once

#include <string_view>

namespace ledgora {

void test_pause_point(std::string_view place);

}  // namespace ledgora
