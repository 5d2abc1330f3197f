/*
 * Runs one shop on a server, a counter and a home PC whose clocks can be set apart. open_shop must
 * come first, as it fills pcs_ and starts the processes. Tests then change data on a chosen PC
 * through the save, pay and revoke helpers, spread it with sync_pc or settle, and look at the
 * result in that PC's own database file. The line and input builders only make JSON and send
 * nothing.
 */
#include "support/three_pc_shop.h"

namespace ledgora::testing {

using nlohmann::json;

namespace {

std::vector<std::string> clock_env_at(int offset_ms) {
  return {"LEDGORA_TEST_HOOKS=1", "LEDGORA_TEST_CLOCK_OFFSET_MS=" + std::to_string(offset_ms)};
}

}  // namespace

void ThreePcShop::open_shop(int server_ms, int counter_ms, int home_ms) {
  make_the_shop();
  pcs_.push_back({"server", server_dir_.path(), true, 0, false, nullptr});
  pcs_.push_back({"counter", client_dir_.path(), false, 0, false, nullptr});
  pcs_.push_back({"home", cloud_dir_.path(), false, 0, false, nullptr});
  // The server starts first, and restart waits for its health route, so the counter PC has a LAN
  // server to reach when it opens.
  restart(server(), server_ms);
  restart(counter(), counter_ms);
  restart(home(), home_ms);
}

void ThreePcShop::restart(ShopPcProcess& pc, int offset_ms) {
  // The old process must be gone before a new one opens the same folder. Assigning over pc.cli
  // alone would start the new one first and end the old one after.
  pc.cli.reset();
  pc.offset_ms = offset_ms;
  pc.cli = open_pc(pc.dir, clock_env_at(offset_ms));
  if (pc.server) {
    ASSERT_TRUE(wait_for_health(lan_port_, shop_.company_id));
  }
}

std::string ThreePcShop::file_of(const ShopPcProcess& pc) const {
  return pc.dir + "/companies/" + shop_.company_id + ".db";
}

bool ThreePcShop::live_on(const ShopPcProcess& pc, const std::string& document) const {
  const Books b = books_of(pc);
  auto d = b.documents.find(document);
  // A document absent from the file and one that is revoked both give false.
  return d != b.documents.end() && d->second.live;
}

json ThreePcShop::sync_pc(ShopPcProcess& pc) {
  json finished = pc.cli->sync_now(url_);
  if (!finished.is_object() || finished["ok"] != true) ADD_FAILURE() << pc.name << " sync: " << finished.dump();
  return finished;
}

// Adds up the per-table counts of both directions: two invoices pushed and one party pulled give
// 3. A null result or a side that is not an object adds nothing.
int64_t ThreePcShop::moved(const json& finished) {
  int64_t n = 0;
  for (const char* side : {"pushed", "pulled"}) {
    if (!finished.is_object() || !finished[side].is_object()) continue;
    for (const auto& [table, count] : finished[side].items()) n += count.get<int64_t>();
  }
  return n;
}

// Syncs until a whole pass moves no rows. The order counter, server, home, server, counter lets a
// counter change reach home and a home change reach the counter within one pass. If the first pass
// moves 3 rows and the second none, it returns true after ten syncs; after eight passes that still
// moved rows it returns false.
bool ThreePcShop::settle() {
  for (int pass = 0; pass < 8; ++pass) {
    int64_t total = 0;
    for (ShopPcProcess* pc : {&counter(), &server(), &home(), &server(), &counter()}) total += moved(sync_pc(*pc));
    if (total == 0) return true;
  }
  return false;
}

json ThreePcShop::save_party(ShopPcProcess& pc, const char* type, const char* name, double opening) {
  return pc.cli->ok("save_party", {{"party", {{"party_type", type}, {"name", name}, {"opening_balance", opening}}}});
}

ShopItem ThreePcShop::save_item(ShopPcProcess& pc, const char* name, double opening) {
  json saved = pc.cli->ok("save_item", {{"item",
                                         {{"name", name},
                                          {"item_type", "product"},
                                          {"sale_price", 10},
                                          {"gst_rate", 0},
                                          {"opening_stock", opening},
                                          {"allow_negative_stock", true}}}});
  // A failed save leaves null here, and value() throws on null, so the test stops instead of going
  // on with an empty id.
  return {saved.value("id", ""), name, {}};
}

std::string ThreePcShop::save_variant(ShopPcProcess& pc, ShopItem& item, const char* name) {
  json v = pc.cli->ok("save_item_variant", {{"itemId", item.id}, {"name", name}, {"price", 10}});
  // Ids are appended in the order of the calls, so a test can refer to a variant by its position
  // in item.variants.
  item.variants.push_back(v.value("id", ""));
  return item.variants.back();
}

json ThreePcShop::line(const ShopItem& item, const std::string& variant, int qty, double price) {
  json l = {{"item_id", item.id}, {"item_name", item.name}, {"quantity", qty}, {"price", price}, {"gst_rate", 0}};
  // An item without variants sends no variant_id at all, not an empty one.
  if (!variant.empty()) l["variant_id"] = variant;
  return l;
}

json ThreePcShop::bill_input(const char* doc_type, const std::string& party, const json& lines, double paid) {
  json input = {{"doc_type", doc_type}, {"invoice_date", "2026-12-10"}, {"lines", lines}};
  if (!party.empty()) input["party_id"] = party;
  // The amount and its mode are sent together or not at all; with paid at 0 the input names no
  // payment.
  if (paid > 0) input.update({{"paid_amount", paid}, {"payment_mode", "cash"}});
  return input;
}

// Turns a bill read from a PC into the input for saving it again under the same id. Only the
// listed fields are carried over, and line ids are not among them. The keys read with [] must be
// present in the bill, since reading a missing key of a const value is not allowed; only
// variant_id may be absent, and it becomes null.
json ThreePcShop::edit_input(const json& bill) {
  json lines = json::array();
  for (const json& l : bill["lines"]) {
    lines.push_back({{"item_id", l["item_id"]},
                     {"item_name", l["item_name"]},
                     {"quantity", l["quantity"]},
                     {"price", l["price"]},
                     {"gst_rate", 0},
                     {"variant_id", l.value("variant_id", json())}});
  }
  return {{"id", bill["id"]},
          {"doc_type", bill["doc_type"]},
          {"invoice_date", bill["invoice_date"]},
          {"party_id", bill["party_id"]},
          {"notes", bill["notes"]},
          {"paid_amount", bill["paid_amount"]},
          {"payment_mode", "cash"},
          {"source_doc_id", bill["source_doc_id"]},
          {"lines", lines}};
}

json ThreePcShop::pay(ShopPcProcess& pc, const char* type, const std::string& party, double amount,
                      const std::string& bill) {
  json input = {{"payment_type", type},         {"party_id", party},           {"amount", amount}, {"mode", "cash"},
                {"payment_date", "2026-12-11"}, {"allocations", json::array()}};
  // The whole amount goes to the one bill. With an empty bill id the allocations stay an empty
  // array and the payment settles no document.
  if (!bill.empty()) input["allocations"].push_back({{"invoice_id", bill}, {"amount", amount}});
  return pc.cli->ok("save_payment", {{"input", input}});
}

void ThreePcShop::revoke(ShopPcProcess& pc, const std::string& sale) {
  // These are the owner's details that make_shop signed in with, so the two places must be changed
  // together.
  pc.cli->ok("revoke_sale_invoice",
             {{"id", sale}, {"username", "owner@shop.in"}, {"password", "correct horse"}, {"apiBaseUrl", url_}});
}

}  // namespace ledgora::testing
