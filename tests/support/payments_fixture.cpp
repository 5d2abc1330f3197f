/*
 * Turns short test arguments into JSON for the save and payment commands and hands back what the
 * command answered. Documents are built as a JSON object, dumped to text, given the caller's extra
 * keys and then saved; payments share one input builder for the passing and the failing case.
 * books_snapshot() reads the tables directly, so a test can compare the books before and after an
 * operation.
 */
#include "support/payments_fixture.h"

namespace ledgora::testing {

namespace {

nlohmann::json payment_input(const std::string& payment_type, const std::string& party, double amount,
                             const std::vector<std::pair<std::string, double>>& allocations,
                             const std::string& date) {
  nlohmann::json input = {{"payment_type", payment_type}, {"amount", amount}, {"mode", "cash"},
                          {"payment_date", date}};
  // Without a party the key is left out altogether, not sent as an empty string.
  if (!party.empty()) input["party_id"] = party;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [invoice_id, share] : allocations) list.push_back({{"invoice_id", invoice_id}, {"amount", share}});
  // The allocations key is present even when there are none; starting from json::array() makes
  // that [] and not null.
  input["allocations"] = list;
  return nlohmann::json{{"input", input}};
}

}  // namespace

std::string PaymentsFixture::document(const std::string& doc_type, const std::string& party, double total,
                                      double paid, const std::string& date, const std::string& extra) {
  nlohmann::json input = {{"doc_type", doc_type},
                          {"invoice_date", date},
                          {"paid_amount", paid},
                          {"lines", {{{"item_name", "Goods"}, {"price", total}}}}};
  if (!party.empty()) input["party_id"] = party;
  std::string text = input.dump();
  // Splices extra in front of the closing brace, so it must start with a comma: {"a":1} with
  // ,"b":2 becomes {"a":1,"b":2}. An empty extra leaves the text as it was.
  text.insert(text.size() - 1, extra);
  // A reply without an id gives an empty string here.
  return save(text).value("id", "");
}

std::string PaymentsFixture::stock_document(const std::string& doc_type, const std::string& party,
                                            const std::vector<std::tuple<std::string, double, double>>& lines,
                                            double paid, const std::string& extra) {
  // The date is fixed, unlike in document(); the lines are added afterwards, and an empty list is
  // sent as [].
  nlohmann::json input = {{"doc_type", doc_type}, {"invoice_date", "2024-04-01"}, {"paid_amount", paid}};
  if (!party.empty()) input["party_id"] = party;
  input["lines"] = nlohmann::json::array();
  for (const auto& [item, quantity, price] : lines) {
    input["lines"].push_back({{"item_id", item}, {"item_name", "Line"}, {"quantity", quantity}, {"price", price}});
  }
  std::string text = input.dump();
  text.insert(text.size() - 1, extra);
  return save(text).value("id", "");
}

std::string PaymentsFixture::books_snapshot() {
  const char* parts[] = {
      "SELECT IFNULL(GROUP_CONCAT(id || ':' || paid_amount || '/' || balance_amount || '/' || status || '@' || "
      "IFNULL(deleted_at, 'live'), ','), '') FROM (SELECT * FROM invoices ORDER BY id)",
      "SELECT COUNT(*) || ' lines' FROM invoice_lines",
      "SELECT COUNT(*) || ' movements' FROM stock_movements",
      "SELECT IFNULL(GROUP_CONCAT(id || '=' || amount, ','), '') FROM (SELECT * FROM payments ORDER BY id)",
      "SELECT IFNULL(GROUP_CONCAT(payment_id || '>' || invoice_id || '=' || amount, ','), '') FROM (SELECT * FROM "
      "payment_allocations ORDER BY id)",
      "SELECT IFNULL(GROUP_CONCAT(doc_type || '=' || next_number, ','), '') FROM doc_counters",
      "SELECT IFNULL(GROUP_CONCAT(name || '=' || stock_qty, ','), '') FROM (SELECT * FROM items ORDER BY id)",
      "SELECT IFNULL(GROUP_CONCAT(name || '=' || balance, ','), '') FROM (SELECT * FROM parties ORDER BY id)",
  };
  std::string out;
  for (const char* sql : parts) out += text(sql) + "; ";
  return out;
}

nlohmann::json PaymentsFixture::pay(const std::string& payment_type, const std::string& party, double amount,
                                    const std::vector<std::pair<std::string, double>>& allocations,
                                    const std::string& date) {
  return ok("save_payment", payment_input(payment_type, party, amount, allocations, date).dump());
}

std::string PaymentsFixture::pay_err(const std::string& payment_type, const std::string& party, double amount,
                                     const std::vector<std::pair<std::string, double>>& allocations) {
  // Same builder as pay(), with pay()'s default date, so a refused payment has the same shape as
  // an accepted one.
  return err("save_payment", payment_input(payment_type, party, amount, allocations, "2024-04-10").dump());
}

nlohmann::json PaymentsFixture::invoice(const std::string& id) {
  return ok("get_invoice", nlohmann::json{{"id", id}}.dump());
}

}  // namespace ledgora::testing
