#pragma once

namespace ledgora {
inline constexpr const char* kVersion = "0.2.0";
// The oldest release whose PCs keep one set of books with this one: a PC on
// an older release (or one that names none) is refused by the server PC and
// the portal until it is updated.
inline constexpr const char* kOldestSyncRelease = "0.2.0";
}
