// This installation's id: made once (random) and kept in the application
// database with the machine it was made on; made anew when the installation
// finds itself on another machine (a disk image or a copied data folder
// started elsewhere), together with its sync peer name. The code of a PC's
// own number series comes from it.
#pragma once

#include <string>

#include "base/result.h"

namespace ledgora::commands {

// App preferences.
inline constexpr const char* kInstallationIdPref = "installation_id";
inline constexpr const char* kInstallationMachinePref = "installation_machine";

// The id; on first use after an upgrade, the installation's device id (so
// that the series made for it stays), else a random one.
Result<std::string> installation_id();

// What tells this machine from another: the machine id and the host name,
// hashed. In the tests (LEDGORA_TEST_HOOKS=1) LEDGORA_TEST_MACHINE stands
// for them.
std::string machine_identity();

}  // namespace ledgora::commands
