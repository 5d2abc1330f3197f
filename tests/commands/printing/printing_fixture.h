// Test support for printing: a billing fixture with a shop profile, invoice
// templates and printer profiles put in place with plain SQL.
#pragma once

#include <optional>
#include <string>

#include "base/uuid.h"
#include "support/billing_fixture.h"

namespace ledgora::testing {

// Builds on the billing fixture's open company and writes the rows a print needs straight into its
// tables. Timestamps hold the fixed word 'seed', so tests should not rely on them.
class PrintingFixture : public BillingFixture {
 protected:
  // The business profile row; every optional column given as JSON (null for NULL).
  void set_shop(const nlohmann::json& p) {
    // A missing key and a JSON null both become NULL. A value of another type than string makes
    // get throw.
    auto text = [&](const char* key) -> std::optional<std::string> {
      if (!p.contains(key) || p[key].is_null()) return std::nullopt;
      return p[key].get<std::string>();
    };
    // The row id is fixed at 1, so a second call replaces the whole profile, and fields left out
    // the second time end up NULL rather than keeping their old value. A missing name is stored as
    // an empty text.
    auto r = db::execute(conn(),
                         "INSERT OR REPLACE INTO business_profile (id, name, legal_name, gstin, state_code, address, "
                         "city, pincode, phone, email, logo_path, created_at, updated_at) "
                         "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'seed', 'seed')",
                         {p.value("name", std::string()), text("legal_name"), text("gstin"), text("state_code"),
                          text("address"), text("city"), text("pincode"), text("phone"), text("email"),
                          text("logo_path")});
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  std::string add_template(const std::string& name, const std::string& format, const std::string& config,
                           bool is_default = false) {
    // The fresh id is returned so that a test can ask for this template by id or put it in an
    // invoice.
    std::string id = new_uuid_v4();
    auto r = db::execute(conn(),
                         "INSERT INTO invoice_templates (id, name, format, config_json, is_default, created_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, 'seed')",
                         {id, name, format, config, is_default});
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(r.ok()) << r.error().message;
    return id;
  }
  // is_default is true unless given, the reverse of add_template. Tests of the choice between
  // printers must pass it, or several rows carry the mark.
  std::string add_printer(const std::string& name, const std::optional<std::string>& printer_name, bool is_thermal,
                          bool is_default = true, int64_t copies = 1, const std::string& paper_size = "A4") {
    std::string id = new_uuid_v4();
    auto r = db::execute(conn(),
                         "INSERT INTO printer_profiles (id, name, printer_name, copies, is_thermal, is_default, "
                         "paper_size, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'seed')",
                         {id, name, printer_name, copies, is_thermal, is_default, paper_size});
    EXPECT_TRUE(r.ok()) << r.error().message;
    return id;
  }
  // A saved sale with one taxed line; answers its id.
  std::string sale(const std::string& extra = "", const std::string& doc_type = "sale") {
    // extra is pasted as raw JSON between the date and the lines, so it has to start with a comma,
    // as in ,"party_name":"Meena".
    return save(R"({"doc_type":")" + doc_type + R"(","invoice_date":"2024-03-05")" + extra +
                R"(,"lines":[{"item_name":"Tea","price":100,"quantity":2,"gst_rate":18}]})")["id"];
  }
};

}  // namespace ledgora::testing
