// Barcodes: classifying a scanned code (symbology, GS1 check digit, origin
// of its prefix) and the unit hint of a pack size. Pure functions; the
// look-up commands live in barcode.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ledgora::commands {

// The origin text of GS1 prefixes set aside for a shop's own codes; such
// codes are never sent to the public look-up services.
inline constexpr const char* kInStoreOrigin = "In-store / private code";

struct BarcodeClass {
  std::string code;                      // the input's ASCII digits, or the trimmed input when it has none
  std::optional<std::string> symbology;  // "EAN-8", "UPC-A", "EAN-13", "ITF-14" by the digit count
  std::optional<std::string> origin;     // from the first three digits
  bool checksum_ok = false;              // only 8, 12 and 13 digits are checked
};

// Fails with the invalid-input error "scan a barcode first" for blank input.
Result<BarcodeClass> classify_barcode(std::string_view raw);

// The origin of a three-digit GS1 prefix (0 to 999), or none.
std::optional<std::string> gs1_origin(int prefix);

// "KG", "G", "ML" or "L" from a pack size such as "500 g"; none when no
// test matches.
std::optional<std::string> parse_unit_hint(std::string_view pack_size);

}  // namespace ledgora::commands
