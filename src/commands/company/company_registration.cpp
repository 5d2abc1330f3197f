// Shop registration on the maker's portal (organization + store schema) and
// the reset of a shop's live cloud copy.
#include "commands/company/company_registration.h"

#include <limits>

#include "base/text.h"
#include "commands/company/account.h"
#include "commands/company/company_portal.h"
#include "net/url.h"
#include "records/queries_company.h"
#include "records/queries_settings.h"
#include "schema/company_db.h"

namespace ledgora::commands {
namespace {

// Once a shop is linked this holds its id: register_shop_on_portal compares it with the shop id to
// recognise a repeat, and reset_live_cloud_shop sends it as the organization to reset.
constexpr const char* kOrgIdKey = "sync.organization_id";
constexpr const char* kLiveEpochKey = "sync.live_epoch";

// The profile fields sent with a registration, as stored (NULL as null).
Result<OutJson> registration_body(db::Connection& conn, const std::string& shop_id) {
  // The readers below depend on the query's column order: name at 0, the six optional fields at 1
  // to 6 in the order of optional_keys, the business type at 7.
  return db::query_one_row(conn, sql::query_registration_profile, {}, [&](const db::Row& r) -> Result<OutJson> {
    OutJson body = OutJson::object();
    body["id"] = shop_id;
    body["name"] = LG_TRY(r.read_text(0));
    const char* optional_keys[] = {"legal_name", "gstin", "phone", "email", "address", "state_code"};
    for (int i = 0; i < 6; ++i) {
      auto value = LG_TRY(r.read_optional_text(i + 1));
      body[optional_keys[i]] = value ? OutJson(*value) : OutJson(nullptr);
    }
    // A business type that cannot be read goes out as empty text, while a read error in the
    // columns above ends the registration.
    body["business_type"] = r.read_text(7).value_or(std::string());
    return body;
  });
}

// The body as JSON, or the decoder's description of why it is not.
Result<InJson> parse_reply(const net::Response& reply, const std::string& prefix) {
  auto bytes = reply.bytes();
  if (!bytes.ok()) return AppError::network(prefix + bytes.error().message);
  std::string err;
  auto parsed = parse_json_text(*bytes, &err);
  if (!parsed) return AppError::network(prefix + err);
  return std::move(*parsed);
}

// obj[outer][inner] when obj[outer] is an object holding inner.
const InJson* nested(const InJson& obj, const char* outer, const char* inner) {
  if (!obj.is_object()) return nullptr;
  auto o = obj.find(outer);
  if (o == obj.end() || !o->is_object()) return nullptr;
  auto i = o->find(inner);
  // The pointer refers into obj, so the parsed reply must outlive it. A JSON null still gives a
  // pointer, which is why callers test the value's type as well.
  return i == o->end() ? nullptr : &*i;
}

const InJson* member(const InJson& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

AppError refused(const net::Response& reply, const std::string& what) {
  std::string detail = refusal_detail(reply);
  if (!detail.empty()) return AppError::network(what + ": " + detail);
  return AppError::network(what + " (" + reply.status_text() + ")");
}

// A success status is not enough here: the portal must also answer schema_ready as the boolean
// true and a non-empty schema name, or the registration fails.
Result<std::string> ensure_store_schema(const net::HttpClient& client, const std::string& base,
                                        const std::string& token, const std::string& shop_id) {
  const std::string path = "/api/organizations/" + net::url_path_segment(shop_id) + "/ensure-schema";
  net::Response reply = LG_TRY(client.send(net::Request::post(net::join_api_url(base, path)).bearer(token)));
  if (!reply.is_success()) return refused(reply, "could not ensure shop store schema");
  InJson body = LG_TRY(parse_reply(reply, "ensure-schema returned invalid JSON: "));
  const InJson* ready = member(body, "schema_ready");
  const InJson* name = member(body, "schema_name");
  if (!name) name = nested(body, "organization", "schema_name");
  if (ready && ready->is_boolean() && ready->get<bool>() && name && name->is_string() &&
      !name->get_ref<const std::string&>().empty()) {
    return name->get<std::string>();
  }
  return AppError::network("portal did not confirm store schema is ready for this shop");
}

std::optional<int64_t> read_live_sync_epoch(const InJson& reply) {
  const InJson* epoch = member(reply, "live_sync_epoch");
  if (!epoch || !epoch->is_number_integer()) return std::nullopt;
  // An unsigned number above the int64_t range would turn negative in the conversion below:
  // 9223372036854775808 would become the lowest int64_t. It counts as no epoch instead.
  if (epoch->is_number_unsigned() && epoch->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
    return std::nullopt;
  }
  return epoch->get<int64_t>();
}

}  // namespace

Result<net::HttpClient> sync_http_client() {
  net::ClientOptions options;
  options.connect_timeout = std::chrono::seconds(4);
  options.total_timeout = std::chrono::seconds(120);
  return net::HttpClient::create(std::move(options));
}

// The link setting is written last, after the portal has accepted the shop under its own id and
// confirmed the schema. A run that fails earlier can be repeated; the profile is then read and
// posted again.
Result<std::string> register_shop_on_portal(const std::string& company_id, const std::string& api_base_url) {
  const std::string shop_id = trim_unicode(company_id);
  if (shop_id.empty()) return AppError::invalid("company id is required");
  const std::string token = LG_TRY(sync_account_token());
  net::HttpClient client = LG_TRY(sync_http_client());

  bool linked_before = false;
  OutJson body;
  {
    // This connection ends with the block, so the company database is not held open through the
    // requests, which may take up to 120 s each.
    db::Connection conn = LG_TRY(open_company_db(shop_id));
    auto stored = LG_TRY(db::query_optional_row(conn, sql::query_stored_sync_setting, {kOrgIdKey}, db::optional_text0));
    // The outer optional is empty without a row, the inner one for a NULL value. A setting that
    // names some other organization counts as not linked.
    linked_before = stored && *stored && **stored == shop_id;
    body = LG_TRY(registration_body(conn, shop_id));
  }

  net::Response reply = LG_TRY(
      client.send(net::Request::post(net::join_api_url(api_base_url, "/api/organizations")).bearer(token).json(body)));
  if (!reply.is_success()) return refused(reply, "could not register shop on the portal");
  InJson answer = LG_TRY(parse_reply(reply, "portal registered shop but returned invalid JSON: "));

  const InJson* org = nested(answer, "organization", "id");
  if (!org) org = member(answer, "org_id");
  const std::string org_id = org && org->is_string() ? org->get<std::string>() : shop_id;
  // Company and organization share one id, which listing and adoption match on. A reply without a
  // readable id is taken as agreement; for shop A, a reply naming B stops here, before the schema
  // request.
  if (org_id != shop_id) return AppError::network("portal returned unexpected organization id (" + org_id + ")");

  const InJson* schema_value = nested(answer, "organization", "schema_name");
  if (!schema_value) schema_value = member(answer, "schema_name");
  std::string schema = schema_value && schema_value->is_string() ? schema_value->get<std::string>() : "";
  const InJson* created_value = member(answer, "created");
  const bool created = created_value && created_value->is_boolean() ? created_value->get<bool>() : !linked_before;

  // Runs even when the registration reply already named a schema, because that reply does not
  // confirm that the schema is ready. The name from the first reply is preferred in the message.
  std::string ensured = LG_TRY(ensure_store_schema(client, api_base_url, token, shop_id));
  if (schema.empty()) schema = ensured;

  {
    db::Connection conn = LG_TRY(open_company_db(shop_id));
    LG_TRY(db::execute(conn, sql::query_upsert_setting, {kOrgIdKey, shop_id}));
  }
  return "Shop linked to account (org " + shop_id + ", schema " + schema + (created ? "" : ", schema verified") +
         ").";
}

// An empty result does not tell whether a reset took place: it covers a request that was not sent,
// a 404, and a success reply without a usable epoch.
Result<std::optional<int64_t>> reset_live_cloud_shop(DbState& state, const std::string& api_base_url) {
  auto account = LG_TRY(load_signed_in_account());
  if (!account || account->token.empty()) return std::optional<int64_t>();
  const std::string company_id = LG_TRY(require_open_company_id(state));
  const std::string org_id = LG_TRY(with_company_conn(state, [&](db::Connection& conn) -> Result<std::string> {
    auto stored = LG_TRY(db::query_optional_row(conn, sql::query_stored_sync_setting, {kOrgIdKey}, db::optional_text0));
    // No row falls back to the company id, whereas a row holding NULL gives empty text, and the
    // check below then sends nothing.
    if (!stored) return company_id;
    return stored->value_or(std::string());
  }));
  if (trim_unicode(org_id).empty()) return std::optional<int64_t>();

  net::HttpClient client = LG_TRY(sync_http_client());
  InJson body = {{"organization_id", org_id}};
  net::Response reply = LG_TRY(client.send(
      net::Request::post(net::join_api_url(api_base_url, "/api/sync/reset")).bearer(account->token).json(body)));
  if (reply.status == 404) return std::optional<int64_t>();
  if (reply.is_success()) {
    InJson answer = parse_json_or_discarded(reply.text());
    if (answer.is_discarded()) return std::optional<int64_t>();
    return read_live_sync_epoch(answer);
  }
  return AppError::network("could not reset live cloud shop (" + reply.status_text() + "): " + reply.text());
}

Result<void> store_live_epoch(db::Connection& conn, int64_t epoch) {
  // An epoch of 0 or less passes read_live_sync_epoch and is dropped here, so a value stored
  // earlier stays and the call still succeeds.
  if (epoch < 1) return {};
  LG_TRY(db::execute(conn, sql::query_upsert_setting, {kLiveEpochKey, std::to_string(epoch)}));
  return {};
}

}  // namespace ledgora::commands
