// The printers this PC knows, from CUPS: `lpstat -e` names the destinations
// and `lpstat -l -p -d -v` (in the C locale) tells each one's state, alerts,
// the default destination and the device URI. Without a running CUPS
// scheduler `lpstat -e` prints nothing, and the list is empty.
//
// What CUPS tells maps onto SystemPrinter as follows: an idle printer (or
// one holding new jobs) is "Idle", one printing is "Printing", a disabled
// one "Stopped", one whose alerts hold an "offline" reason "Offline" (and
// is_offline); a destination lpstat gives no state for is "Available". The
// port is the device URI without any user name or password in it; CUPS
// names no driver, so driver_name stays null.
//
// Thread-safety: every function may be called from any thread; the test
// switch is not meant to change while a listing runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/settings_records.h"

namespace ledgora::platform {

// Pure: the printers of both outputs, destinations first in their order,
// then sorted by sort_system_printers.
std::vector<SystemPrinter> parse_lpstat(std::string_view destinations, std::string_view details);

// Stable: the default first, then online before offline, physical before
// virtual, then by the Unicode lower-cased name (byte order).
void sort_system_printers(std::vector<SystemPrinter>& printers);

// True when the ASCII-lower-cased name holds "pdf", "onenote", "xps", "fax"
// or "microsoft print to".
bool is_virtual_printer_name(std::string_view name);

// scheme://host/path of a device URI, without the user name and password.
std::string device_uri_without_credentials(std::string_view uri);

// Runs lpstat (10 s each) and parses its answer. Fails (Io) with "could not
// list printers: " and the system's text when lpstat cannot be started, its
// trimmed error output when it fails, or a note that it did not finish.
Result<std::vector<SystemPrinter>> list_cups_printers();

// Tests: the program run in place of "lpstat"; empty restores it.
void set_lpstat_program_for_tests(std::string program);

}  // namespace ledgora::platform
