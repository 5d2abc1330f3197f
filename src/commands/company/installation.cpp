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

namespace {

struct MachineSeen {
  std::string machine_id;  // empty when the system has none
  std::string host;        // empty in the tests unless LEDGORA_TEST_HOST names one
};

MachineSeen machine_seen() {
  MachineSeen seen;
  const char* hooks = std::getenv("LEDGORA_TEST_HOOKS");
  const bool testing = hooks && std::strcmp(hooks, "1") == 0;
  const char* test_machine = testing ? std::getenv("LEDGORA_TEST_MACHINE") : nullptr;
  const char* test_host = testing ? std::getenv("LEDGORA_TEST_HOST") : nullptr;
  if (test_machine && *test_machine) {
    seen.machine_id = test_machine;
    if (test_host) seen.host = test_host;
    return seen;
  }
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::stringstream ss;
    ss << in.rdbuf();
    seen.machine_id = trim_unicode(ss.str());
    if (!seen.machine_id.empty()) break;
  }
  if (test_host && *test_host) {
    seen.host = test_host;
  } else {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) seen.host = host;
  }
  return seen;
}

std::string hashed(const std::string& text) {
  SipHasher hasher(2, 4);
  hasher.write(text);
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hasher.finish()));
  return out;
}

}  // namespace

std::string machine_identity() {
  const MachineSeen seen = machine_seen();
  // The host name only stands in for a machine id the system lacks.
  if (!seen.machine_id.empty()) return hashed(seen.machine_id);
  return hashed("\n" + seen.host);
}

std::string machine_identity_with_host() {
  const MachineSeen seen = machine_seen();
  return hashed(seen.host.empty() ? seen.machine_id : seen.machine_id + "\n" + seen.host);
}

Result<std::string> installation_id() {
  const std::string machine = machine_identity();
  auto stored = LG_TRY(app_pref_get(kInstallationIdPref));
  auto made_on = LG_TRY(app_pref_get(kInstallationMachinePref));
  const bool have = stored && !stored->empty();
  if (have && made_on && *made_on == machine) return *stored;
  if (have && made_on && *made_on == machine_identity_with_host()) {
    // Stored in the form that also took the host name: the same machine.
    LG_TRY(app_pref_set(kInstallationMachinePref, machine));
    return *stored;
  }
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
