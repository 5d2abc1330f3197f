// The printing area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/printing/printing_commands.h"
#include "commands/program/program_table.h"

namespace ledgora::commands {

void register_printing_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  // exports
  add(table, "export_tally_csv", {}, export_tally_csv);
  add(table, "import_tally_parties_csv", {"csv"}, import_tally_parties_csv);
  add(table, "parse_ocr_purchase_text", {"text"}, parse_ocr_purchase_text);
  add(table, "whatsapp_share_url", {"phone", "message"}, whatsapp_share_url);
  add(table, "open_whatsapp", {"phone", "message"}, open_whatsapp, dispatch::Mode::Async);
  add(table, "export_month_workbook", {"path", "yearMonth"}, export_month_workbook);
}

}  // namespace ledgora::commands
