// The LAN sync keys, one per shop. A server PC makes a shop's key when the
// shop first needs one and registers it with the portal for that shop
// alone; the portal hands it to that shop's users and client PCs, which
// present it to the server PC. A key is 64 lower-case hex digits (32 random
// bytes) and opens one shop: a request is served only with the key of the
// shop it names.
//
// Kept in app_prefs: on a server PC under "lan_sync_key.{shop id}", on a
// client PC under "shop_lan_key.{shop id}". Earlier versions kept one key per
// PC ("lan_sync_key", "shop_lan_key"):
// - on a server PC that key becomes the key of the shop it was registered
//   for, the account's first shop: on a PC that holds one shop that shop's
//   (taken when a client first syncs or a key is registered), on a PC with
//   several the one the portal lists with it (taken when a shop's key is
//   registered; until then LAN sync waits). It is then removed; a shop that
//   did not take it gets a key of its own;
// - on a client PC it is presented for a shop without a copy of its own,
//   until the shop session ends.
//
// Every function opens the application database itself, unless it is given
// a connection; none holds a DbState lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/db.h"

namespace ledgora::commands {

// Server PC: the shop's key, made when it has none. The old one-per-PC key
// is taken over first: by the shop when this PC holds only that one, else by
// the shop the portal (at api_base_url) lists it for.
Result<std::string> ensure_shop_lan_key(const std::string& shop_id, std::string_view api_base_url);

// What a server PC makes of a presented key, before it reads the body.
enum class PresentedKey {
  NoKeys,   // this PC holds no key at all (not ready to serve)
  Unknown,  // the key of no shop here
  Known,    // the key of some shop here
};
// Gives the old one-per-PC key to this PC's only shop first (`open_shop`
// when the registry is empty). Every stored key is compared, each in
// constant time.
Result<PresentedKey> check_presented_lan_key(const std::optional<std::string>& open_shop, std::string_view presented);
// Whether `presented` is the key of `shop_id` (constant time).
Result<bool> is_shop_lan_key(const std::string& shop_id, std::string_view presented);

// Client PC: keeps the copy of `shop_id`'s key; a key of another form is
// not kept.
Result<void> store_client_lan_key(db::Connection& app, const std::string& shop_id, const std::string& key);
// The copy for `shop_id`, else the old one-per-PC copy; none when neither.
Result<std::optional<std::string>> client_lan_key(const std::string& shop_id);
// Removes every copy (the shop session ends).
Result<void> forget_client_lan_keys(db::Connection& app);

}  // namespace ledgora::commands
