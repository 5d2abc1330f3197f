// Google sign-in for Drive backups: OAuth 2.0 for installed programs with
// PKCE (S256), the consent page opened in the system browser, the code
// received on a listener bound to 127.0.0.1 only, `state` checked before
// anything is exchanged.
//
// Thread-safety: one sign-in at a time holds the callback port; the cancel
// flag is one atomic.
#pragma once

#include <atomic>
#include <string>

#include "app/app_handle.h"
#include "base/result.h"
#include "records/backup_records.h"

namespace ledgora::gdrive {

// Set by cancel_gdrive_connect; cleared when a sign-in starts.
std::atomic<bool>& gdrive_connect_cancelled();

// Trims, checks at least 8 characters (scalar values) and stores it.
Result<void> set_drive_recovery_password(const std::string& password);
// The whole sign-in; answers the account's e-mail. Blocks up to 180 s.
Result<std::string> connect_drive_account(AppHandle& app);

Result<TokenResponse> exchange_auth_code(const std::string& client_id, const std::string& client_secret,
                                         const std::string& code, const std::string& verifier);
Result<void> verify_drive_scope(const std::string& access_token);
Result<std::string> fetch_google_email(const std::string& access_token);

}  // namespace ledgora::gdrive
