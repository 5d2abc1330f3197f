// The text of a kitchen order ticket: a header, the order's title and one
// line per order line with its add-ons, LF line ends.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/restaurant_records.h"

namespace ledgora::commands {

// Names of the add-ons in a parsed add-ons array: strings and the string
// "name" of objects, trimmed, blanks and every other element left out.
std::vector<std::string> addon_names(const nlohmann::json& elements);

// The add-on lines of a line's addons_json: none when it is absent or blank;
// an array by addon_names; a string as itself; anything else, invalid JSON
// included, as the whole trimmed text.
std::vector<std::string> kot_addons(const std::optional<std::string>& addons_json);

// A whole number (within 1e-9) without a point, else the shortest decimal
// that reads back as the same double, never with an exponent.
std::string kot_quantity_text(double quantity);

std::string build_kot_text(const std::string& title, const std::string& header,
                           const std::vector<DiningOrderLine>& lines);

}  // namespace ledgora::commands
