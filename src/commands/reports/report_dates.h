// Calendar steps on "YYYY-MM-DD" text for the reports that name days of
// their own (the dashboard's 14-day series and its month).
#pragma once

#include <string>

namespace ledgora::commands {

// The date `days` after `date` (negative: before), as "YYYY-MM-DD"; `date`
// is a well-formed date as the clock writes it.
std::string add_days(const std::string& date, int days);

// The first day of the month of `date`: "YYYY-MM-01".
std::string first_of_month(const std::string& date);

}  // namespace ledgora::commands
