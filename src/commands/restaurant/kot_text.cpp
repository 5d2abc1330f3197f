/*
 * Turns order lines into the plain text of a kitchen ticket. build_kot_text writes the heading and
 * then, for each line, the quantity from kot_quantity_text, the item name with its variant, and
 * the add-ons from kot_addons, which passes arrays on to addon_names. Nothing is stored between
 * calls.
 */
#include "commands/restaurant/kot_text.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "base/text.h"

namespace ledgora::commands {

std::vector<std::string> addon_names(const nlohmann::json& elements) {
  std::vector<std::string> out;
  for (const nlohmann::json& e : elements) {
    // The name stays empty for numbers, nulls and objects without a string "name", and the check
    // below drops it.
    std::string name;
    if (e.is_string()) {
      name = trim_unicode(e.get<std::string>());
    } else if (e.is_object()) {
      auto it = e.find("name");
      if (it != e.end() && it->is_string()) name = trim_unicode(it->get<std::string>());
    }
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

std::vector<std::string> kot_addons(const std::optional<std::string>& addons_json) {
  if (!addons_json) return {};
  const std::string text = trim_unicode(*addons_json);
  if (text.empty()) return {};
  InJson parsed = parse_json_or_discarded(text);
  if (parsed.is_array()) return addon_names(parsed);
  if (parsed.is_string()) {
    std::string one = trim_unicode(parsed.get<std::string>());
    if (one.empty()) return {};
    return {one};
  }
  // Text that is not JSON also ends here, so a bare No onion prints as it stands, while the JSON
  // string "No onion" prints without its quotes.
  return {text};
}

std::string kot_quantity_text(double quantity) {
  // 2.9999999999 is within 1e-9 of 3 and prints as "3"; 2.5 is not near a whole number and stays
  // "2.5".
  const double whole = std::round(quantity);
  // A whole double prints without a point in the shortest fixed form; + 0.0 turns -0 into 0.
  const double shown = std::fabs(quantity - whole) < 1e-9 ? whole + 0.0 : quantity;
  // The largest double has 309 digits before the point, and tiny fractions were rounded to 0
  // above, so 400 characters are enough.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, shown, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(shown);
  return std::string(buf, end);
}

std::string build_kot_text(const std::string& title, const std::string& header,
                           const std::vector<DiningOrderLine>& lines) {
  std::string out = header + "\n" + title + "\n----\n";
  for (const DiningOrderLine& line : lines) {
    std::string name = line.item_name;
    if (line.variant_name) {
      const std::string variant = trim_unicode(*line.variant_name);
      // A blank variant adds no empty brackets. A quantity of 2 with variant "Half" gives "2 x Tea
      // (Half)" for an item named Tea.
      if (!variant.empty()) name += " (" + variant + ")";
    }
    out += kot_quantity_text(line.quantity) + " x " + name + "\n";
    for (const std::string& addon : kot_addons(line.addons_json)) out += "   + " + addon + "\n";
  }
  out += "----\n\n";
  return out;
}

}  // namespace ledgora::commands
