/*
 * Steps through the calendar by cutting the date text at fixed positions, so the input must be
 * zero-padded.
 */
#include "commands/reports/report_dates.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace ledgora::commands {

std::string add_days(const std::string& date, int days) {
  using namespace std::chrono;
  const int y = std::atoi(date.substr(0, 4).c_str());
  const unsigned m = static_cast<unsigned>(std::atoi(date.substr(5, 2).c_str()));
  const unsigned d = static_cast<unsigned>(std::atoi(date.substr(8, 2).c_str()));
  // Going through sys_days carries over month ends and leap years: "2024-03-01" with -1 gives
  // "2024-02-29".
  const year_month_day shifted{sys_days{year{y} / month{m} / day{d}} + std::chrono::days{days}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(shifted.year()),
                static_cast<unsigned>(shifted.month()), static_cast<unsigned>(shifted.day()));
  return buf;
}

std::string first_of_month(const std::string& date) { return date.substr(0, 8) + "01"; }

}  // namespace ledgora::commands
