#pragma once

namespace ledgora {
inline constexpr const char* kVersion = "0.1.12";
}
