// Barcode look-up: the catalogue first (a variant, then an item, on private
// connections), then the public product listings of Open Food Facts and
// UPCitemdb. Network trouble never fails the command; it shows in the
// answer. The services' base addresses are company settings, so a shop (or a
// test) can point them elsewhere.
#include <chrono>
#include <optional>
#include <string>

#include "base/text.h"
#include "commands/catalogue/barcode.h"
#include "commands/catalogue/catalogue_commands.h"
#include "commands/catalogue/items_internal.h"
#include "net/http_client.h"
#include "net/url.h"
#include "records/queries_catalogue.h"
#include "records/rows.h"

namespace ledgora::commands {
namespace {

// These keys name stored settings; after a change here, addresses saved under the old key would no
// longer be found and the defaults would apply.
constexpr const char* kOffBaseUrlKey = "barcode.off_base_url";
constexpr const char* kUpcBaseUrlKey = "barcode.upcitemdb_base_url";
constexpr const char* kOffDefaultBaseUrl = "https://world.openfoodfacts.org";
constexpr const char* kUpcDefaultBaseUrl = "https://api.upcitemdb.com";
constexpr const char* kNoListing = "No public listing for this barcode";

// Filled by lookup_barcode only once the catalogue has no match, as only then is a service asked.
struct ServiceUrls {
  std::string off, upc;
};

// A setting's value, or the fallback when it is missing, NULL, blank or
// unreadable.
std::string setting_or(db::Connection& conn, const char* key, const char* fallback) {
  auto value = or_value(db::query_one_row(conn, sql::query_catalogue_setting, {std::string(key)}, db::optional_text0),
                        std::optional<std::string>());
  if (!value) return fallback;
  std::string trimmed = trim_unicode(*value);
  return trimmed.empty() ? fallback : trimmed;
}

// The variant with this barcode (trimmed); a blank barcode asks nothing.
Result<std::optional<ItemVariant>> query_item_variant(db::Connection& conn, const std::string& barcode) {
  std::string code = trim_unicode(barcode);
  if (code.empty()) return std::optional<ItemVariant>();
  return db::query_optional_row(conn, sql::query_item_variant_row_by_barcode, {code}, item_variant_from_row);
}

// Binds the code as it comes, without the trim that the variant query does. lookup_barcode passes
// the code that classify_barcode returned.
Result<std::optional<Item>> query_item_by_barcode(db::Connection& conn, const std::string& barcode) {
  return db::query_optional_row(conn, sql::query_item_row_by_barcode, {barcode}, item_from_row);
}

}  // namespace

Result<std::optional<Item>> find_item_by_barcode(DbState& state, std::string barcode) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) { return query_item_by_barcode(conn, barcode); });
}

Result<std::optional<ItemVariant>> find_variant_by_barcode(DbState& state, std::string barcode) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) { return query_item_variant(conn, barcode); });
}

namespace {

// A JSON string that is not blank, trimmed; anything else is absent.
std::optional<std::string> text_member(const InJson& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string t = trim_unicode(it->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return t;
}

// A failed request and a body that is not JSON both come back as absent, so the callers treat an
// outage like a service that knows nothing.
std::optional<InJson> fetch_json(const net::HttpClient& client, const std::string& url) {
  auto response = client.send(net::Request::get(url));
  if (!response.ok()) return std::nullopt;
  auto body = response->json();
  if (!body.ok()) return std::nullopt;
  return std::move(body).value();
}

// Open Food Facts: true when it named the product.
bool ask_open_food_facts(const net::HttpClient& client, const std::string& base, BarcodeLookup& answer) {
  // The code is percent-encoded so that it stays one path segment, and the fields list keeps the
  // reply to what is read below.
  auto body = fetch_json(client, net::join_api_url(base, "/api/v2/product/" + net::percent_encode(answer.barcode) +
                                                             ".json?fields=product_name,product_name_en,brands,"
                                                             "quantity,categories"));
  if (!body || !body->is_object()) return false;
  auto status = body->find("status");
  // Only the integer 1 counts as found; a missing status or one sent as text means no product.
  if (status == body->end() || !status->is_number_integer() || status->get<int64_t>() != 1) return false;
  auto product = body->find("product");
  if (product == body->end()) return false;
  // The English name is preferred and the general one is the fallback. Without either the function
  // returns before it has written to the answer, so the next service starts from an untouched one.
  auto name = text_member(*product, "product_name_en");
  if (!name) name = text_member(*product, "product_name");
  if (!name) return false;
  answer.name = name;
  answer.brand = text_member(*product, "brands");
  answer.pack_size = text_member(*product, "quantity");
  if (auto categories = text_member(*product, "categories")) {
    // Takes the first entry and drops its language mark: "en:snacks,en:chips" gives "en:snacks"
    // and then "snacks". Without a comma the whole text is used.
    std::string first = trim_unicode(categories->substr(0, categories->find(',')));
    while (first.rfind("en:", 0) == 0) first.erase(0, 3);
    answer.category = first;
  }
  answer.source = "openfoodfacts";
  return true;
}

// Returns nothing, because the caller sees from answer.source whether a product was named. Each
// early return leaves the answer as it was.
void ask_upcitemdb(const net::HttpClient& client, const std::string& base, BarcodeLookup& answer) {
  auto body = fetch_json(client, net::join_api_url(base, "/prod/trial/lookup?upc=" + net::percent_encode(answer.barcode)));
  if (!body || !body->is_object()) return;
  auto items = body->find("items");
  if (items == body->end() || !items->is_array() || items->empty()) return;
  // Only the first item of the reply is used, even if it has no title and a later one does.
  const InJson& first = (*items)[0];
  auto title = text_member(first, "title");
  if (!title) return;
  answer.name = title;
  answer.brand = text_member(first, "brand");
  answer.pack_size = text_member(first, "size");
  if (auto category = text_member(first, "category")) {
    // Keeps the last and narrowest level of a category path: "Food > Snacks > Chips" gives
    // "Chips".
    size_t cut = category->rfind('>');
    answer.category = trim_unicode(cut == std::string::npos ? *category : category->substr(cut + 1));
  }
  answer.source = "upcitemdb";
}

}  // namespace

// Goes from the nearest source to the farthest, variant, item, then the two services, and stops at
// the first match. answer.source tells which one it was.
Result<BarcodeLookup> lookup_barcode(DbState& state, std::string barcode) {
  // A code that cannot be classified fails the command before any look-up.
  BarcodeClass cls = LG_TRY(classify_barcode(barcode));
  BarcodeLookup answer;
  answer.barcode = cls.code;
  answer.symbology = cls.symbology;
  answer.origin = cls.origin;
  // Only reported: a false value does not stop the look-up below.
  answer.checksum_ok = cls.checksum_ok;

  // A variant whose item is gone (left by an older delete) counts as no
  // match, so that the code can still be found or looked up.
  bool matched = LG_TRY(with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<bool> {
    auto variant = LG_TRY(query_item_variant(conn, answer.barcode));
    if (!variant) return false;
    auto item = LG_TRY(db::query_optional_row(conn, sql::query_item_row_by_id, {variant->item_id}, item_from_row));
    if (!item) return false;
    // Built before the moves below, which may leave the names empty. An item "Shirt" with the
    // variant "Large" gives "Shirt (Large)".
    answer.name = item->name + " (" + variant->name + ")";
    answer.existing = std::move(item);
    answer.existing_variant = std::move(variant);
    answer.source = "catalogue";
    return true;
  }));
  if (matched) return answer;

  ServiceUrls urls;
  // The service addresses are read here so that no connection is needed during the web requests,
  // which may take seconds.
  matched = LG_TRY(with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<bool> {
    auto item = LG_TRY(query_item_by_barcode(conn, answer.barcode));
    if (item) {
      answer.name = item->name;
      answer.existing = std::move(item);
      answer.source = "catalogue";
      return true;
    }
    urls.off = setting_or(conn, kOffBaseUrlKey, kOffDefaultBaseUrl);
    urls.upc = setting_or(conn, kUpcBaseUrlKey, kUpcDefaultBaseUrl);
    return false;
  }));
  if (matched) return answer;
  // A code of in-store origin is not sent to the services, and it returns without a lookup_error
  // even though nothing matched.
  if (answer.origin && *answer.origin == kInStoreOrigin) return answer;

  net::ClientOptions options;
  // The services are asked one after the other, so the caller may wait through a slow first
  // request and then a second one.
  options.total_timeout = std::chrono::milliseconds(8000);
  options.connect_timeout = std::chrono::milliseconds(3000);
  options.default_headers.push_back({"User-Agent", "Ledgora/1.0 (GST billing desktop app)"});
  auto client = net::HttpClient::create(options);
  if (!client.ok()) {
    // Failing to set up the client is noted in the answer and the command still succeeds.
    answer.lookup_error = client.error().display();
  } else if (!ask_open_food_facts(*client, urls.off, answer)) {
    // Asked only when the first service did not name the product, so the two never mix their
    // fields in one answer.
    ask_upcitemdb(*client, urls.upc, answer);
  }
  // The check on lookup_error keeps a client error from being replaced by the general message.
  if (answer.source == "none" && !answer.lookup_error) answer.lookup_error = kNoListing;
  // Catalogue matches returned earlier, so the hint comes only from a pack size that a service
  // reported.
  if (answer.pack_size) answer.unit_hint = parse_unit_hint(*answer.pack_size);
  return answer;
}

}  // namespace ledgora::commands
