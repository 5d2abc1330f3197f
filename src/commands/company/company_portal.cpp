/*
 * Fetches the signed-in account's organization list from the portal and turns refused replies into
 * short texts for error messages. The fetch takes its token from the local account store and sends
 * nothing without one. Callers must look at from_portal before reading an empty list as "no
 * shops". The text helpers keep no state and work on a reply already received.
 */
#include "commands/company/company_portal.h"

#include "commands/company/account.h"
#include "net/url.h"

namespace ledgora::commands {

Result<FetchedOrgs> fetch_account_orgs(std::string_view api_base_url) {
  auto account = LG_TRY(load_signed_in_account());
  if (!account || account->token.empty()) return FetchedOrgs{};

  net::HttpClient client = LG_TRY(net::HttpClient::with_timeout(kOrgListTimeout));
  net::Response reply = LG_TRY(client.send(
      net::Request::get(net::join_api_url(api_base_url, "/api/organizations")).bearer(account->token)));
  if (!reply.is_success()) {
    return AppError::network("could not load account shop (" + reply.status_text() + "): " + reply.text());
  }
  const std::string text = LG_TRY(reply.bytes());
  auto decoded = decode_record_from_text<OrgListResponse>(text);
  if (!decoded.ok()) return AppError::network("error decoding response body: " + decoded.error().message);
  // The text is parsed again as plain JSON, so that an answer without the list is refused even if
  // the typed decoding accepted it.
  InJson body = parse_json_or_discarded(text);
  auto list = body.is_object() ? body.find("organizations") : body.end();
  if (!body.is_object() || list == body.end() || !list->is_array()) {
    return AppError::network("error decoding response body: the answer holds no `organizations` list");
  }
  FetchedOrgs fetched;
  fetched.list = std::move(decoded).value();
  fetched.from_portal = true;
  return fetched;
}

std::set<std::string> portal_ids(const OrgListResponse& list) {
  std::set<std::string> ids;
  for (const CloudOrg& org : list.organizations) ids.insert(org.id);
  return ids;
}

std::string first_chars(std::string_view text, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a sequence starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // The cut falls at the start of character n+1, so no sequence is split: for "né!" and n = 2
      // it stops at byte 3 and returns the three bytes of "né".
      if (count == n) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

std::string refusal_detail(const net::Response& response) {
  std::string text = response.text();
  // A body that is not JSON, such as an HTML error page, falls through to the shortened raw text.
  InJson body = parse_json_or_discarded(text);
  if (!body.is_discarded() && body.is_object()) {
    auto error = body.find("error");
    if (error != body.end() && error->is_string() && !error->get_ref<const std::string&>().empty()) {
      return error->get<std::string>();
    }
  }
  return first_chars(text, 200);
}

}  // namespace ledgora::commands
