// Test support for the restaurant: an open restaurant company with short
// ways to make floors, tables, orders and lines through the commands, and a
// fake CUPS `lp` first on PATH that records each job.
#pragma once

#include <string>
#include <vector>

#include "support/catalogue_fixture.h"

namespace ledgora::testing {

// A fake `lp` in a folder of its own, put first on PATH, with TMPDIR pointed
// at a private folder so the job files can be watched. What it does is set
// by behave(): "ok" (records and exits 0), "jam" (stderr "  paper jam \n",
// exit 2), "hang" (sleeps), "second_fails" (the second run fails).
class FakeLp {
 public:
  FakeLp();
  ~FakeLp();
  void behave(const std::string& mode);
  // Each run's arguments joined by '|', in run order.
  std::vector<std::string> runs() const;
  // The job file's text as each run saw it, and its mode ("600").
  std::vector<std::string> jobs() const;
  std::vector<std::string> modes() const;
  // Files left in the private TMPDIR.
  std::vector<std::string> leftovers() const;

 private:
  TempDir bin_, tmp_;
  std::string old_path_, old_tmpdir_;
  bool had_tmpdir_ = false;
};

class RestaurantFixture : public CatalogueFixture {
 protected:
  void SetUp() override;

  std::string floor(const std::string& name, int64_t sort_order = 0);
  std::string table(const std::string& name, const std::string& floor_id = "", int64_t sort_order = 0);
  std::string order_for(const std::string& table_id);
  std::string parcel();
  // A line object; more keys can be merged in by the caller.
  static nlohmann::json line(const std::string& name, double qty = 1, double price = 100, double gst = 0);
  nlohmann::json save_lines(const std::string& order_id, const nlohmann::json& lines);
  // The kitchen printer profile.
  void kitchen_printer(const std::string& printer_name, int64_t copies = 1);
  std::vector<std::string> line_ids(const nlohmann::json& order);
};

}  // namespace ledgora::testing
