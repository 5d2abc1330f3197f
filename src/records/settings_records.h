// Records of the per-company settings: units, printer profiles, invoice
// templates and local users; and of this PC: its printers and the shop
// user's session. Field tables are in settings_records.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"

namespace ledgora {

// Read with `printer_profile_select`; is_kot reads false when its read fails.
struct PrinterProfile {
  std::string id, name;
  std::optional<std::string> printer_name;  // the system printer
  std::string paper_size = "A4";            // "A4", "A5", "thermal_80", "thermal_58"
  int64_t copies = 1;
  bool is_thermal = false, is_default = false, is_kot = false;
  static const RecordSpec<PrinterProfile>& spec();
};

// Read with `invoice_template_select`.
struct InvoiceTemplate {
  std::string id, name;
  std::string format = "a4";  // "a4" or "thermal"
  std::string config_json;    // the look as JSON text, stored unchanged
  bool is_default = false;
  static const RecordSpec<InvoiceTemplate>& spec();
};

// Read with `local_user_select` and the skip list {"pin"}: a written user
// never carries a PIN.
struct LocalUser {
  std::string id, name, role;  // role: "owner", "cashier" or "accountant"
  bool is_active = true;
  std::string created_at;
  std::optional<std::string> pin;  // a new PIN in the clear, on input only
  static const RecordSpec<LocalUser>& spec();
};

// Written only; read from item_units in field order.
struct ItemUnit {
  std::string id, name, short_name;  // key "short"
  static const RecordSpec<ItemUnit>& spec();
};

// A printer of this PC (written only).
struct SystemPrinter {
  std::string name;
  std::optional<std::string> driver_name, port_name;
  std::string status;  // "Idle", "Printing", "Stopped", "Offline", ..., "Available"
  bool is_default = false, is_offline = false, is_virtual = false;
  static const RecordSpec<SystemPrinter>& spec();
};

// The shop user signed in on a client PC (written only).
struct ShopUserSession {
  std::string user_id, name, role, org_id, org_name, business_type, server_ip;
  static const RecordSpec<ShopUserSession>& spec();
};

// The portal's reply to the shop-user login, read from its JSON text with
// decode_from_text; no key is required.
struct LoginResponse {
  std::optional<bool> ok;
  std::optional<std::string> user_id, name, role, org_id, org_name, business_type, error;
  std::optional<std::string> lan_key;  // the shop's LAN sync key, when its server PC registered one
  static const RecordSpec<LoginResponse>& spec();
};

}  // namespace ledgora
