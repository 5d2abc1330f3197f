// The reports area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/program/program_table.h"
#include "commands/reports/reports_commands.h"

namespace ledgora::commands {

void register_reports_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "dashboard_summary", {}, dashboard_summary);
  add(table, "sales_report", {"fromDate", "toDate"}, sales_report);
  add(table, "estimates_report", {"fromDate", "toDate"}, estimates_report);
  add(table, "tax_report", {"fromDate", "toDate"}, tax_report);
  add(table, "stock_report", {"itemKind"}, stock_report);
  add(table, "godown_stock_report", {"godownId"}, godown_stock_report);
  add(table, "near_expiry_report", {"withinDays"}, near_expiry_report);
  add(table, "receivables_ageing_report", {}, receivables_ageing_report);
  add(table, "outstanding_parties_report", {}, outstanding_parties_report);
  add(table, "party_statement", {"partyId", "fromDate", "toDate"}, party_statement);
}

}  // namespace ledgora::commands
