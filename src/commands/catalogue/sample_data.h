// Sample data: the seeds of each business type (their row writers are in
// domain/sample_rows.h). Every seed runs on the open company's shared
// connection, whose lock the caller holds, inside the caller's transaction:
// a failing statement undoes the whole run.
//
// Ids: seeded rows that must match across runs and PCs take
// stable_seed_id(company id, key); all other rows random UUIDs. No row gets
// a sync_id, so the next synchronisation sends them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "domain/sample_rows.h"
#include "records/db.h"

namespace ledgora::commands {

// The sample customer every seed that sells adds, under `id`.
SeedParty sample_demo_customer(std::string id);
// Three clothing styles with eighteen variants; answers the styles that did
// not exist before. A run over existing samples puts them back to their
// sample values.
Result<int64_t> seed_clothing_catalogue(db::Connection& conn, const std::string& company_id, const std::string& now);
// One paid sample sale of two variants, only while the shop has no sale.
Result<void> seed_clothing_sample_sale(db::Connection& conn, const std::string& company_id, const std::string& now,
                                       const std::string& today);
// The distribution wing's sample; skips itself once an item has SKU "RICE-25".
Result<void> seed_distributor_sample(db::Connection& conn, const std::string& company_id, const std::string& now,
                                     const std::string& today);
// The manufacturing wing's sample; skips itself once an item has SKU "CAB-STD".
Result<void> seed_manufacturing_sample(db::Connection& conn, const std::string& company_id, const std::string& now,
                                       const std::string& today);
// Ten menu dishes under five categories; answers the dishes inserted.
Result<int64_t> seed_restaurant_menu_rows(db::Connection& conn, const std::string& company_id, const std::string& now);
// Fifteen raw-stock ingredients with opening stock; answers those inserted.
Result<int64_t> seed_restaurant_raw_stock_rows(db::Connection& conn, const std::string& company_id,
                                               const std::string& now);

}  // namespace ledgora::commands
