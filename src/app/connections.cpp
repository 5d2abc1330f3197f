/*
 * Finds the data folder from the environment and derives each path from it: the companies folder,
 * a company's database file and the application database. Nothing is remembered between calls, so
 * a changed variable takes effect at the next one, and every preference call opens its own
 * connection for that one query. The device id rests on both halves: it is read from the
 * preferences first, and made from the machine id only when none is stored.
 */
#include "app/connections.h"

#include <openssl/hmac.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/text.h"
#include "base/uuid.h"
#include "records/db_safety.h"
#include "records/queries_settings.h"
#include "schema/schema_sql.h"

namespace ledgora {
namespace fs = std::filesystem;

namespace {

// A folder that already exists returns early and keeps its mode; only one created here is narrowed
// to its owner.
Result<void> make_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  fs::create_directories(dir, ec);
  if (ec) return AppError::io(ec.message());
  ::chmod(dir.c_str(), 0700);
  return {};
}

}  // namespace

Result<std::string> resolve_data_dir() {
  fs::path dir;
  const char* env = std::getenv("LEDGORA_DATA_DIR");
  std::string trimmed = env ? trim_unicode(env) : std::string();
  // Text that is not valid UTF-8 counts as unset, so the choice falls through to the XDG and home
  // folders.
  if (env && !utf8_valid(env)) trimmed.clear();
  if (!trimmed.empty()) {
    dir = trimmed;
  } else {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // A relative value is ignored: with XDG_DATA_HOME="data" the base is still $HOME/.local/share.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
      base = xdg;
    } else {
      const char* home = std::getenv("HOME");
      if (!home || !*home) return AppError::io("could not resolve data directory");
      base = fs::path(home) / ".local" / "share";
    }
    dir = base / "Ledgora" / "Ledgora" / "data";
  }
  LG_TRY(make_private_dir(dir));
  return dir.string();
}

Result<std::string> companies_dir() {
  fs::path dir = fs::path(LG_TRY(resolve_data_dir())) / "companies";
  LG_TRY(make_private_dir(dir));
  return dir.string();
}

// With '/' and '.' excluded an id cannot leave the companies folder: "../x" fails at its first
// character.
bool is_valid_company_id(const std::string& id) {
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<std::string> company_db_path(const std::string& company_id) {
  if (!is_valid_company_id(company_id)) return AppError::invalid("invalid company id format");
  fs::path dir = LG_TRY(companies_dir());
  return (dir / (company_id + ".db")).string();
}

Result<db::Connection> open_company_connection(const std::string& company_id) {
  std::string path = LG_TRY(company_db_path(company_id));
  std::error_code ec;
  // A check that itself fails is also reported as not found.
  if (!fs::exists(path, ec) || ec) return AppError::not_found("company database not found for " + company_id);
  LG_TRY(db::refuse_empty_file(path));
  return db::Connection::open(path, {.busy_timeout_ms = kPrivateBusyMs, .create = false});
}

Result<db::Connection> open_app_db() {
  fs::path path = fs::path(LG_TRY(resolve_data_dir())) / "ledgora_app.db";
  db::Connection conn = LG_TRY(db::Connection::open(path.string(), {.busy_timeout_ms = kSharedBusyMs}));
  // Runs at every open, so the batch must stay repeatable on a database that already has its
  // tables.
  LG_TRY(conn.execute_batch(schema::sql::kAppDbTables));
  // The column exists after the first run; the ALTER then fails, as intended.
  (void)conn.execute_batch(schema::sql::kAppDbAccountEmail);
  return conn;
}

Result<std::optional<std::string>> app_pref_get(const std::string& key) {
  db::Connection conn = LG_TRY(open_app_db());
  return db::query_optional_row(conn, sql::query_app_pref, {key}, db::text0);
}

Result<void> app_pref_set(const std::string& key, const std::string& value) {
  db::Connection conn = LG_TRY(open_app_db());
  LG_TRY(db::execute(conn, sql::query_upsert_app_pref, {key, value}));
  return {};
}

Result<void> app_pref_delete(const std::string& key) {
  db::Connection conn = LG_TRY(open_app_db());
  LG_TRY(db::execute(conn, sql::query_delete_app_pref, {key}));
  return {};
}

std::optional<std::string> device_uuid_from_machine_id(const std::string& machine_id) {
  std::string id = trim_unicode(machine_id);
  if (id.empty()) return std::nullopt;
  static const char kKey[] = "ledgora-device-id-v1";
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Key and trimming both shape the result; changing either gives the same machine another id. The
  // length leaves out the key's terminating zero.
  HMAC(EVP_sha256(), kKey, sizeof kKey - 1, reinterpret_cast<const unsigned char*>(id.data()), id.size(), mac,
       &len);
  UuidBytes b{};
  for (size_t i = 0; i < 16; ++i) b[i] = mac[i];
  // Keeps the low four bits and sets the high ones: 0xab becomes 0x8b.
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x80);  // version 8: application-defined
  // Sets the top two bits to 10, the UUID variant: 0xff becomes 0xbf.
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  return uuid_to_string(b);
}

std::optional<std::string> machine_fingerprint() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::stringstream ss;
    ss << in.rdbuf();
    // A blank file yields none, and the next path is tried.
    if (auto stable = device_uuid_from_machine_id(ss.str())) return stable;
  }
  return std::nullopt;
}

Result<std::string> get_or_create_device_id() {
  auto stored = LG_TRY(app_pref_get("device_id"));
  // A stored id wins, so a machine id that changes later does not alter it.
  if (stored && !stored->empty()) return *stored;
  std::optional<std::string> stable = machine_fingerprint();
  std::string id = "dev-" + (stable ? *stable : new_uuid_v4());
  LG_TRY(app_pref_set("device_id", id));
  return id;
}

}  // namespace ledgora
