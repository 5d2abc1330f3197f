// The bodies of the reports area's commands, one declaration each, grouped by
// the file that defines them; register.cpp adds them to the table.
//
// Every report reads on a private connection of its own
// (with_fresh_company_conn) and holds no lock of DbState while it reads. Date
// arguments are never parsed: they are bound as text and compared with the
// stored "YYYY-MM-DD" dates as text, both ends included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/result.h"
#include "records/billing_records.h"
#include "records/catalogue_records.h"
#include "records/reports_records.h"

namespace ledgora::commands {

// dashboard.cpp
Result<DashboardSummary> dashboard_summary(DbState& state);

// document_reports.cpp
Result<std::vector<Invoice>> sales_report(DbState& state, std::string from_date, std::string to_date);
Result<std::vector<Invoice>> estimates_report(DbState& state, std::string from_date, std::string to_date);
Result<TaxSummary> tax_report(DbState& state, std::string from_date, std::string to_date);

// party_reports.cpp
Result<PartyStatement> party_statement(DbState& state, std::string party_id, std::string from_date,
                                       std::string to_date);
Result<OutstandingPartiesReport> outstanding_parties_report(DbState& state);
Result<ReceivablesAgeing> receivables_ageing_report(DbState& state);

// stock_reports.cpp
Result<std::vector<Item>> stock_report(DbState& state, std::optional<std::string> item_kind);
Result<GodownStockReport> godown_stock_report(DbState& state, std::optional<std::string> godown_id);
Result<NearExpiryReport> near_expiry_report(DbState& state, std::optional<int64_t> within_days);

}  // namespace ledgora::commands
