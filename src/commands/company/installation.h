// This installation's id: made once (random) and kept in the application
// database with the machine it was made on; made anew when the installation
// finds itself on another machine (another machine id; a new host name
// alone is the same machine) (a disk image or a copied data folder
// started elsewhere), together with its sync peer name. The code of a PC's
// own number series comes from it.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace ledgora::commands {

// App preferences.
inline constexpr const char* kInstallationIdPref = "installation_id";
inline constexpr const char* kInstallationMachinePref = "installation_machine";
inline constexpr const char* kInstallationMovedPref = "installation_moved";  // "1": made anew on another machine

// The id, random, made on first use.
Result<std::string> installation_id();

// The owner that series made before the installation id carry: the device
// id, unless the installation has moved to another machine since.
Result<std::optional<std::string>> legacy_series_owner();

// What tells this machine from another: its machine id, hashed (the host
// name in its place on a system without one), so that renaming the PC keeps
// its installation. In the tests (LEDGORA_TEST_HOOKS=1) LEDGORA_TEST_MACHINE
// stands for the machine id and LEDGORA_TEST_HOST for the host name.
std::string machine_identity();
// The form stored before: the machine id and the host name hashed together.
// A stored value of this form for this machine counts as this machine.
std::string machine_identity_with_host();

}  // namespace ledgora::commands
