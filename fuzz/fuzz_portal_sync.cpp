// Feeds arbitrary bytes to the portal stand-in's sync routes over a store
// that holds one shop of the signed-in account and one of another account.
// The first byte picks push or pull, the bearer (the owner's, none, another
// account's) and the shop named; the rest is the body, or a body's members
// (`peer`, `since`, `limit`, `changes`) around it when the byte asks. Every
// answer is a JSON object with "error" text unless it succeeded; another
// account's shop is never served; a pull's answer has its changes as an
// object and its cursor as decimal text.
//
// shop-1 is the owner's, shop-2 the other account's.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/version.h"
#include "portal/portal_crypto.h"
#include "portal/portal_routes.h"
#include "portal/portal_server.h"
#include "portal/portal_store.h"
#include "records/json.h"

namespace {

using namespace ledgora;

const std::string kToken = "fuzz-owner-token";
const std::string kOtherToken = "fuzz-other-token";

struct Portal {
  portal::PortalOptions options;
  std::unique_ptr<portal::PortalStore> store;
  portal::LoginThrottle throttle;
  std::unique_ptr<portal::RouteContext> ctx;
  net::HttpRouter router;
};

Portal& portal_under_test() {
  static Portal p;
  static bool ready = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "ledgora-fuzz-portal-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    p.options.db_path = dir + "/portal.db";
    auto store = portal::PortalStore::open(p.options.db_path);
    if (!store.ok()) std::abort();
    p.store = std::move(*store);
    for (const auto& [email, token, shop] : {std::tuple<std::string, std::string, std::string>{"owner@shop.in", kToken, "shop-1"},
                                             {"other@shop.in", kOtherToken, "shop-2"}}) {
      if (!p.store->create_account(email, "x").ok()) std::abort();
      if (!p.store->add_token(portal::sha256_hex(token), email).ok()) std::abort();
      portal::Organization org;
      org.id = shop;
      org.owner_email = email;
      org.name = shop;
      org.business_type = "retail";
      if (!p.store->save_organization(org).ok()) std::abort();
    }
    p.ctx = std::make_unique<portal::RouteContext>(portal::RouteContext{p.options, *p.store, p.throttle});
    portal::install_sync_routes(p.router, *p.ctx);
    return true;
  }();
  (void)ready;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Portal& p = portal_under_test();
  const bool push = data[0] & 1;
  const int bearer = (data[0] >> 1) % 3;  // 0 the owner, 1 none, 2 another account
  const bool other_shop = data[0] & 8;
  const int wrap = (data[0] >> 4) % 4;  // 0: the bytes are the body
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string shop = other_shop ? "shop-2" : "shop-1";
  // The wrapped bodies name this release (an older one is refused first).
  const std::string release = std::string(R"("release":")") + ledgora::kVersion + R"(",)";

  net::HttpRequest req;
  req.method = "POST";
  req.target = req.path = push ? "/api/sync/push" : "/api/sync/pull";
  if (bearer == 0) req.headers.emplace_back("Authorization", "Bearer " + kToken);
  if (bearer == 2) req.headers.emplace_back("Authorization", "Bearer " + kOtherToken);
  switch (wrap) {
    case 0: req.body = std::move(rest); break;
    case 1: req.body = R"({"organization_id":")" + shop + R"(",)" + release + R"("changes":)" + rest + "}"; break;
    case 2:
      req.body = R"({"organization_id":")" + shop + R"(",)" + release + R"("peer":)" + rest + R"(,"since":"0","limit":3})";
      break;
    default:
      req.body = R"({"organization_id":")" + shop + R"(",)" + release + R"("since":)" + rest + R"(,"limit":2,"peer":"pc1"})";
      break;
  }
  net::HttpResponse res;
  p.router.handle(req, res);

  auto body = parse_json_or_discarded(res.body);
  if (!body.is_object()) std::abort();
  if (res.status != 200 && !(body.contains("error") && body["error"].is_string())) std::abort();
  if (res.status == 200) {
    // Only the shop of the account whose token came: never without a token,
    // never another account's shop.
    const std::string served = body.value("organization_id", "");
    if (bearer == 1 || served != (bearer == 0 ? "shop-1" : "shop-2")) std::abort();
    if (!push) {
      if (!body["changes"].is_object() || !body["cursor"].is_string()) std::abort();
      const std::string cursor = body["cursor"];
      if (cursor.empty() || cursor.find_first_not_of("0123456789") != std::string::npos) std::abort();
    }
  }
  return 0;
}
