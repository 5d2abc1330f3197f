// Test support for the reports: a payments fixture whose clock and time zone
// the test sets (Asia/Kolkata unless a test says otherwise), and one small
// shop built through the commands whose every report answer is worked out by
// hand in worked_shop_test.cpp.
#pragma once

#include <chrono>
#include <string>

#include "base/clock.h"
#include "support/payments_fixture.h"

namespace ledgora::testing {

// The documents, parties and items of the worked shop, by their ids.
struct WorkedShop {
  std::string asha, bina, chetan, dev, gone;  // parties
  std::string rice, shirt, shirt_s, repair, old;  // items, and the variant sold
  std::string main_godown, annex_godown;
  std::string p1, p2, pr1, s1, sr1, s2, s3, s4, e1;  // documents
  std::string s1_number, s2_number, s4_number;
  std::string near_batch, old_batch;
};

class ReportsFixture : public PaymentsFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The clock stands at `utc` and moves one second per reading.
  void set_now(TimePoint utc) { now_ = utc; }
  // TZ for the local date (tzset is called by the clock's reader).
  void set_time_zone(const char* tz);

  // A document through save_invoice from a JSON object; answers the saved invoice.
  nlohmann::json document_json(nlohmann::json input);
  // revoke_sale_invoice with the owner's remembered credentials.
  void revoke(const std::string& id);

  WorkedShop build_worked_shop();

  static TimePoint utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
    using namespace std::chrono;
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min);
  }

 private:
  TimePoint now_ = utc(2024, 3, 10, 6);
  std::string previous_tz_;
  bool had_tz_ = false;
};

}  // namespace ledgora::testing
