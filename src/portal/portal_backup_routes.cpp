// Cloud backups: a signed-in account uploads its shops' encrypted backup
// files, lists them and downloads one; an account sees only its own.
#include "base/clock.h"
#include "base/uuid.h"
#include "crypto/backup_crypto.h"
#include "portal/portal_routes.h"

namespace ledgora::portal {
namespace {

// Every check comes before save_backup, so a refused upload stores nothing. The id and created_at
// are made here, not taken from the body.
Result<Reply> upload_backup(RouteContext& ctx, const net::HttpRequest& req) {
  std::string owner = LG_TRY(require_account(ctx, req));
  InJson body = LG_TRY(read_object(req));
  StoredBackup meta;
  meta.company_id = LG_TRY(required_text(body, "company_id"));
  meta.filename = LG_TRY(optional_text(body, "filename")).value_or("");
  meta.key_id = LG_TRY(optional_text(body, "key_id"));
  const std::string data = LG_TRY(required_text(body, "data_base64"));
  auto bytes = crypto::base64_decode(data);
  if (!bytes.ok()) return refuse(400, "data_base64 is not valid base64: " + bytes.error().message);
  auto size = body.find("size_bytes");
  // size_bytes may be left out, but once sent it must be a JSON integer equal to the decoded
  // length. For "aGk=", which decodes to 2 bytes, 2 passes while 4, 2.0 and null are refused.
  if (size != body.end() && !(size->is_number_integer() && size->get<int64_t>() == static_cast<int64_t>(bytes->size()))) {
    return refuse(400, "size_bytes does not match the data");
  }
  // required_text rejects only a missing, null or non-text value, so an empty string gets this far
  // and is caught here.
  if (meta.company_id.empty()) return refuse(400, "company_id is required");
  meta.id = new_uuid_v4();
  meta.size_bytes = static_cast<int64_t>(bytes->size());
  meta.created_at = now_rfc3339();
  LG_TRY(ctx.store.save_backup(owner, meta, *bytes));
  return Reply{201, InJson{{"id", meta.id}, {"created_at", meta.created_at}, {"size_bytes", meta.size_bytes}}};
}

Result<Reply> list_backups(RouteContext& ctx, const net::HttpRequest& req) {
  std::string owner = LG_TRY(require_account(ctx, req));
  std::vector<StoredBackup> stored = LG_TRY(ctx.store.backups_of(owner));
  InJson list = InJson::array();
  for (const StoredBackup& b : stored) {
    InJson entry = InJson::object();
    entry["id"] = b.id;
    entry["company_id"] = b.company_id;
    entry["filename"] = b.filename;
    entry["size_bytes"] = b.size_bytes;
    entry["created_at"] = b.created_at;
    // The key_id field is present in each entry, as null for a backup stored without one.
    entry["key_id"] = b.key_id ? InJson(*b.key_id) : InJson(nullptr);
    list.push_back(std::move(entry));
  }
  InJson answer = InJson::object();
  answer["backups"] = std::move(list);
  return Reply{200, std::move(answer)};
}

Result<Reply> download_backup(RouteContext& ctx, const net::HttpRequest& req) {
  std::string owner = LG_TRY(require_account(ctx, req));
  // Element 1 is the part of the path captured by (.+) in the route; element 0 would be the whole
  // match.
  const std::string id = req.matches.size() > 1 ? req.matches[1] : "";
  // The lookup takes the owner as well as the id, so another account's backup id gets the same 404
  // as an unknown one.
  auto found = LG_TRY(ctx.store.backup_data(owner, id));
  if (!found) return refuse(404, "no such backup");
  InJson answer = InJson::object();
  answer["id"] = id;
  answer["data_base64"] = crypto::base64_encode(found->first);
  answer["key_id"] = found->second ? InJson(*found->second) : InJson(nullptr);
  return Reply{200, std::move(answer)};
}

}  // namespace

// The handlers keep ctx by reference, so it has to outlive the router.
void install_backup_routes(net::HttpRouter& http, RouteContext& ctx) {
  http.add("POST", "/api/backups", serve([&ctx](const net::HttpRequest& req) { return upload_backup(ctx, req); }));
  http.add("GET", "/api/backups", serve([&ctx](const net::HttpRequest& req) { return list_backups(ctx, req); }));
  http.add("GET", R"(/api/backups/(.+))",
           serve([&ctx](const net::HttpRequest& req) { return download_backup(ctx, req); }));
}

}  // namespace ledgora::portal
