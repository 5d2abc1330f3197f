// The bodies of the printing area's commands, one declaration each, grouped
// by the file that defines them; register.cpp adds them to the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/db_state.h"
#include "base/result.h"
#include "records/export_records.h"
#include "records/json.h"

namespace ledgora::commands {

// --- Exports ---------------------------------------------------------------

// tally_csv.cpp
Result<OutJson> export_tally_csv(DbState& state);

// party_import.cpp
Result<int64_t> import_tally_parties_csv(DbState& state, std::string csv);

// ocr_purchase.cpp
Result<std::vector<OcrLine>> parse_ocr_purchase_text(std::string text);

// whatsapp.cpp
Result<std::string> whatsapp_share_url(std::string phone, std::string message);
Result<void> open_whatsapp(AppHandle& app, std::string phone, std::string message);

// month_workbook.cpp
Result<OutJson> export_month_workbook(DbState& state, std::string path, std::optional<std::string> year_month);

}  // namespace ledgora::commands
