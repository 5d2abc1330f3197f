// Payment modes: the shop's ways to pay. A payment stores a mode's code
// (such as "cash"); nothing ties the two by a key. The five default modes
// carry ids seeded from the company's id, so a mode has the same id on
// every PC of a shop.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "records/db.h"

namespace ledgora::commands {

// Trimmed, lower-cased (full Unicode), every character that is not an ASCII
// letter or digit replaced by one "_", and the "_" at both ends removed.
std::string normalize_payment_mode_code(std::string_view text);

// Puts the five default modes into an empty table, all or none, with ids
// stable_seed_id(scope, "pm-cash") and so on. A table with any row is left
// alone; a failing count counts as empty.
Result<void> ensure_default_payment_modes(db::Connection& conn, const std::string& scope);

}  // namespace ledgora::commands
