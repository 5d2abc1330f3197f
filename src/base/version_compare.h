// Comparing application versions as the interface does: trim, drop a leading
// "v" or "V", drop everything from the first "-", split at ".", each part a
// number (a non-number counts 0, a missing part 0). So 1.10.0 is newer than
// 1.9.9, "v1.2" equals 1.2.0 and "1.2.0-rc1" equals 1.2.0.
#pragma once

#include <string_view>

namespace ledgora {

// True when candidate is newer than installed.
bool version_newer(std::string_view candidate, std::string_view installed);

}  // namespace ledgora
