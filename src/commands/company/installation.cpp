// This installation: its role (server or client PC) as stored, its device
// id, and its installation id.
#include "commands/company/installation.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/connections.h"
#include "base/siphash.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/company/company_commands.h"
#include "commands/sync/sync_service.h"

namespace ledgora::commands {

Result<std::optional<std::string>> get_install_role() {
  auto role = LG_TRY(app_pref_get("install_role"));
  if (role && (*role == "server" || *role == "client")) return role;
  return std::optional<std::string>();
}

Result<std::string> get_device_id() { return get_or_create_device_id(); }

std::string machine_identity() {
  std::string seen;
  const char* hooks = std::getenv("LEDGORA_TEST_HOOKS");
  const char* test_machine = std::getenv("LEDGORA_TEST_MACHINE");
  if (hooks && std::strcmp(hooks, "1") == 0 && test_machine && *test_machine) {
    seen = test_machine;
  } else {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      std::ifstream in(path);
      if (!in) continue;
      std::stringstream ss;
      ss << in.rdbuf();
      seen = trim_unicode(ss.str());
      if (!seen.empty()) break;
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) seen += std::string("\n") + host;
  }
  SipHasher hasher(2, 4);
  hasher.write(seen);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hasher.finish()));
  return text;
}

Result<std::string> installation_id() {
  const std::string machine = machine_identity();
  auto stored = LG_TRY(app_pref_get(kInstallationIdPref));
  auto made_on = LG_TRY(app_pref_get(kInstallationMachinePref));
  const bool have = stored && !stored->empty();
  if (have && made_on && *made_on == machine) return *stored;
  if (have && !made_on) {
    LG_TRY(app_pref_set(kInstallationMachinePref, machine));
    return *stored;
  }
  const std::string id = "ins-" + new_uuid_v4();
  if (have) {
    // Another machine: this PC is a writer of its own among the shop's PCs,
    // and what this installation's device id named was another PC's.
    LG_TRY(app_pref_set(kSyncPeerPref, LG_TRY(random_hex(16))));
    LG_TRY(app_pref_set(kInstallationMovedPref, "1"));
  }
  LG_TRY(app_pref_set(kInstallationIdPref, id));
  LG_TRY(app_pref_set(kInstallationMachinePref, machine));
  return id;
}

Result<std::optional<std::string>> legacy_series_owner() {
  if (LG_TRY(app_pref_get(kInstallationMovedPref))) return std::optional<std::string>();
  auto device = LG_TRY(app_pref_get("device_id"));
  if (!device || device->empty()) return std::optional<std::string>();
  return device;
}

}  // namespace ledgora::commands
