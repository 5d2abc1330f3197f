// Shared pieces of the catalogue's command files: the row readers of items
// and variants, the business type, the variant save that the clothing sample
// also uses.
#pragma once

#include <optional>
#include <string>

#include "app/db_state.h"
#include "records/catalogue_records.h"
#include "records/db.h"

namespace ledgora::commands {

// A row of sql::item_select (the effective stock in column 13).
inline Result<Item> item_from_row(const db::Row& row) { return read_record<Item>(row); }
// A row of sql::item_variant_select.
inline Result<ItemVariant> item_variant_from_row(const db::Row& row) { return read_record<ItemVariant>(row); }

// The shop's business type, trimmed and ASCII lower-cased by the database;
// any failure of the read (no profile row included) gives the empty text.
std::string read_business_type(db::Connection& conn);

// Saves one variant on a connection the caller holds: names it by size and
// colour when the name is blank, keeps barcodes unique among variants,
// upserts the row (an existing row keeps its item, active flag and creation
// time), records a stock difference as an "adjustment" movement ("Variant
// stock") and rolls the item up; all or nothing. The optional texts are
// stored as given (callers trim them and pass none for blanks).
Result<ItemVariant> save_variant_core(db::Connection& conn, const std::optional<std::string>& id,
                                      const std::string& item_id, const std::string& name, double price,
                                      int64_t sort_order, const std::optional<std::string>& size,
                                      const std::optional<std::string>& colour,
                                      const std::optional<std::string>& barcode,
                                      const std::optional<std::string>& sku, double stock);

// Trimmed (Unicode white space); none when absent or blank.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text);

}  // namespace ledgora::commands
