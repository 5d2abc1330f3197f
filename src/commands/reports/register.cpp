// The reports area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]). Every report only reads, on a private
// connection, so all of them run on the pool: a long report never holds up
// the commands queued behind it on the command thread (a sale among them).
#include "commands/program/program_table.h"
#include "commands/reports/reports_commands.h"

namespace ledgora::commands {

void register_reports_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  constexpr dispatch::Mode kPool = dispatch::Mode::Async;
  add(table, "dashboard_summary", {}, dashboard_summary, kPool);
  add(table, "sales_report", {"fromDate", "toDate"}, sales_report, kPool);
  add(table, "estimates_report", {"fromDate", "toDate"}, estimates_report, kPool);
  add(table, "tax_report", {"fromDate", "toDate"}, tax_report, kPool);
  add(table, "stock_report", {"itemKind"}, stock_report, kPool);
  add(table, "godown_stock_report", {"godownId"}, godown_stock_report, kPool);
  add(table, "near_expiry_report", {"withinDays"}, near_expiry_report, kPool);
  add(table, "receivables_ageing_report", {}, receivables_ageing_report, kPool);
  add(table, "outstanding_parties_report", {}, outstanding_parties_report, kPool);
  add(table, "party_statement", {"partyId", "fromDate", "toDate"}, party_statement, kPool);
}

}  // namespace ledgora::commands
