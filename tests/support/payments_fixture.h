// Test support for payments and for taking documents out of the books: a
// billing fixture with short ways to save a document of a given total and a
// payment with its allocations, and to read a party's balance.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/billing_fixture.h"

namespace ledgora::testing {

class PaymentsFixture : public BillingFixture {
 protected:
  // A document of one line without tax whose grand total is `total` (a whole
  // amount), paid `paid` at billing in "cash"; `party` empty: no party.
  // `extra` is appended to the input object (for example R"(,"godown_id":"g")").
  std::string document(const std::string& doc_type, const std::string& party, double total, double paid = 0,
                       const std::string& date = "2024-04-01", const std::string& extra = "");
  std::string sale(const std::string& party, double total, double paid = 0, const std::string& date = "2024-04-01") {
    return document("sale", party, total, paid, date);
  }

  // save_payment; `party` empty: none. Allocations are (invoice id, amount).
  nlohmann::json pay(const std::string& payment_type, const std::string& party, double amount,
                     const std::vector<std::pair<std::string, double>>& allocations = {},
                     const std::string& date = "2024-04-10");
  std::string pay_err(const std::string& payment_type, const std::string& party, double amount,
                      const std::vector<std::pair<std::string, double>>& allocations = {});

  // A document with item lines: each line is (item id, quantity, price).
  std::string stock_document(const std::string& doc_type, const std::string& party,
                             const std::vector<std::tuple<std::string, double, double>>& lines, double paid = 0,
                             const std::string& extra = "");

  // Everything that taking a document out of the books can change, as one comparable text.
  std::string books_snapshot();

  double stock(const std::string& item) { return f64("SELECT stock_qty FROM items WHERE id = ?1", {item}); }
  double balance(const std::string& party) { return f64("SELECT balance FROM parties WHERE id = ?1", {party}); }
  nlohmann::json invoice(const std::string& id);
};

}  // namespace ledgora::testing
