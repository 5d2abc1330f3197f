// What the company commands share about the maker's portal: the account's
// organization list and the texts made from a refused request.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/http_client.h"
#include "records/company_records.h"

namespace ledgora::commands {

inline constexpr std::chrono::seconds kOrgListTimeout{30};
inline constexpr std::chrono::seconds kOrgDeleteTimeout{60};

struct FetchedOrgs {
  OrgListResponse list;
  // True when the portal really answered with a list (possibly empty);
  // false when nothing was asked (signed out, or no token).
  bool from_portal = false;
};

// GET {base}/api/organizations with the account's token. Signed out or
// without a token: an empty list, no request. A 2xx answer that does not
// carry an `organizations` list is a failure, never an empty list, so that no
// caller mistakes a proxy's or an error page for "the account has no shops".
Result<FetchedOrgs> fetch_account_orgs(std::string_view api_base_url);

// The ids of the listed organizations, untrimmed.
std::set<std::string> portal_ids(const OrgListResponse& list);

// A refused request's detail: the body's `error` text when it is JSON with a
// non-empty one, else the first 200 characters of the body.
std::string refusal_detail(const net::Response& response);

// The first n characters (code points) of UTF-8 text.
std::string first_chars(std::string_view text, size_t n);

}  // namespace ledgora::commands
