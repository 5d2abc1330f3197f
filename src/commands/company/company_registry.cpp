// The company registry: finding unregistered files, listing the account's
// companies, the ownership rule and removing a company's files.
#include "commands/company/company_registry.h"

#include <filesystem>
#include <system_error>

#include "app/connections.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/utf8.h"
#include "commands/company/account.h"
#include "commands/company/company_commands.h"
#include "commands/company/company_profile.h"
#include "records/queries_company.h"
#include "schema/company_db.h"

namespace ledgora::commands {
namespace fs = std::filesystem;
// The scan runs first so that a file newly placed in the folder can show up in this same answer.
// Its failure is ignored, and the list then comes from the rows already registered.
Result<std::vector<Company>> list_companies() {
  (void)register_company_files();
  return list_account_companies();
}

namespace {

// Registers one found file; a file that cannot be opened or read is skipped.
Result<void> register_found_file(db::Connection& app, const std::string& id,
                                 const std::optional<std::string>& email) {
  // A registered id is left alone and its database is not opened, so repeated scans do not
  // overwrite the row.
  int64_t count = LG_TRY(db::query_one_row(app, sql::query_company_count, {id}, db::i64_0));
  if (count > 0) return {};
  auto conn = open_company_db(id);
  if (!conn.ok()) return {};
  auto profile = load_business_profile(*conn);
  if (!profile.ok()) return {};
  std::string name = trim_unicode(profile->name);
  if (name.empty()) name = "Shop";
  // A row needs an account e-mail. Signed out, the file gets no row and is picked up by a later
  // scan after sign-in.
  if (email) {
    LG_TRY(db::execute(app, sql::query_insert_found_company,
                       {id, name, profile->gstin, profile->state_code, now_rfc3339(), *email}));
  }
  return {};
}

}  // namespace

Result<void> register_company_files() {
  const fs::path dir = LG_TRY(companies_dir());
  std::error_code ec;
  if (!fs::exists(dir, ec)) return {};
  db::Connection app = LG_TRY(open_app_db());
  std::optional<std::string> email = signed_in_account_email().value_or(std::nullopt);

  fs::directory_iterator it(dir, ec);
  if (ec) return AppError::io(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return AppError::io(ec.message());
    const fs::path& path = it->path();
    // The match is exact, so the side files are passed over: abc.db-wal has the extension .db-wal.
    if (path.extension() != ".db") continue;
    const std::string stem = path.stem().string();
    if (stem.empty() || !utf8_valid(stem) || !is_valid_company_id(stem)) continue;
    LG_TRY(register_found_file(app, stem, email));
  }
  // A failed increment() makes the iterator equal to the end, so the loop stops before its own
  // check and the error is reported here.
  if (ec) return AppError::io(ec.message());
  return {};
}

Result<std::vector<Company>> list_account_companies() {
  auto email = LG_TRY(signed_in_account_email());
  if (!email) return std::vector<Company>();
  return list_companies_for_account(*email, nullptr);
}

Result<std::vector<Company>> list_companies_for_account(const std::string& email,
                                                        const std::set<std::string>* portal_ids) {
  const std::string account = normalize_email(email);
  db::Connection app = LG_TRY(open_app_db());
  std::vector<Company> rows = LG_TRY(db::query_all_rows(app, sql::query_list_registry, {}, company_from_row));
  std::vector<Company> kept;
  for (Company& company : rows) {
    if (match_company_to_account(app, company, account, portal_ids)) kept.push_back(std::move(company));
  }
  return kept;
}

bool match_company_to_account(db::Connection& app, const Company& company, const std::string& email,
                              const std::set<std::string>* portal_ids) {
  // An owner mark decides alone: a shop marked for another account is dropped even when portal_ids
  // lists it. The row's e-mail is brought into line with the mark.
  if (auto owner = read_owner_account_email(company.id)) {
    (void)set_company_account_email(app, company.id, *owner);
    return *owner == email;
  }
  const bool listed = portal_ids && portal_ids->contains(company.id);
  const bool row_is_ours = company.account_email && !normalize_email(*company.account_email).empty() &&
                           normalize_email(*company.account_email) == email;
  if (!listed && !row_is_ours) return false;
  (void)set_company_account_email(app, company.id, email);
  // Once this mark is written, later calls take the branch above, and another account can no
  // longer claim the shop through portal_ids.
  if (auto conn = open_company_db(company.id); conn.ok()) (void)write_owner_account_email(*conn, email);
  return true;
}

// The company must not be open: delete_shop closes it first, and list_account_shops passes over
// the open one. Missing files are skipped, so a call that failed halfway can be repeated.
Result<void> delete_company_files(const std::string& company_id) {
  const std::string path = LG_TRY(company_db_path(company_id));
  for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
    std::error_code ec;
    if (!fs::exists(file, ec)) continue;
    // remove() giving false without an error means that the file vanished after the check, which
    // is no failure.
    if (!fs::remove(file, ec) && ec) return AppError::io(ec.message());
  }
  return {};
}

}  // namespace ledgora::commands
