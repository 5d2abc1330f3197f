// Test support: one shop on three ledgora-cli PCs, the server PC, a counter
// on its LAN and a PC at home that syncs through ledgora-portal, each with
// its own data folder and its clock apart by the test hooks' offset; a PC
// can be started again with another offset. Syncs until nothing moves, and
// the inputs of the commands the shop's scenarios use.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/shop_books.h"
#include "support/sync_processes.h"

namespace ledgora::testing {

inline constexpr int kMinuteMs = 60 * 1000;
inline constexpr int kDayMs = 24 * 60 * kMinuteMs;

struct ShopPcProcess {
  const char* name;  // "server", "counter" or "home"
  std::string dir;
  bool server = false;
  int offset_ms = 0;     // its clock's, as last started
  bool offline = false;  // a scenario's flag: no syncs for now
  std::unique_ptr<CliProcess> cli;
};

struct ShopItem {
  std::string id, name;
  std::vector<std::string> variants;
};

class ThreePcShop : public ShopOnThreePcs {
 protected:
  // The shop on its three PCs, their clocks at these offsets.
  void open_shop(int server_ms, int counter_ms, int home_ms);
  ShopPcProcess& server() { return pcs_[0]; }
  ShopPcProcess& counter() { return pcs_[1]; }
  ShopPcProcess& home() { return pcs_[2]; }
  // The PC's process ended and started again with its clock at offset_ms.
  void restart(ShopPcProcess& pc, int offset_ms);

  std::string file_of(const ShopPcProcess& pc) const;
  Books books_of(const ShopPcProcess& pc) const { return read_books(file_of(pc)); }
  bool live_on(const ShopPcProcess& pc, const std::string& document) const;

  // sync_now, expected to go well; its "sync://push-finished" payload.
  nlohmann::json sync_pc(ShopPcProcess& pc);
  // The rows a sync pushed and pulled.
  static int64_t moved(const nlohmann::json& finished);
  // Syncs counter, server, home, server, counter until a whole pass moves
  // nothing; whether it got there.
  bool settle();

  nlohmann::json save_party(ShopPcProcess& pc, const char* type, const char* name, double opening);
  // A product at no tax that may go below no stock.
  ShopItem save_item(ShopPcProcess& pc, const char* name, double opening);
  std::string save_variant(ShopPcProcess& pc, ShopItem& item, const char* name);
  static nlohmann::json line(const ShopItem& item, const std::string& variant, int qty, double price);
  // A document of 2026-12-10; `paid` > 0 takes that much in cash with it.
  static nlohmann::json bill_input(const char* doc_type, const std::string& party, const nlohmann::json& lines,
                                   double paid);
  // An edit of the bill as get_invoice shows it: its lines, its link to an
  // estimate, and the paid amount it showed.
  static nlohmann::json edit_input(const nlohmann::json& bill);
  // A payment on its own, allocated to `bill` in full when one is named.
  nlohmann::json pay(ShopPcProcess& pc, const char* type, const std::string& party, double amount,
                     const std::string& bill = "");
  void revoke(ShopPcProcess& pc, const std::string& sale);

  std::vector<ShopPcProcess> pcs_;  // server, counter, home
};

}  // namespace ledgora::testing
