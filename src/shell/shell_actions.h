// The shell actions of POST /api/shell/{action}: reads the action's JSON
// arguments, checks them and asks the host. Answers in the command bridge's
// form ({"ok": VALUE} / {"err": TEXT}).
#pragma once

#include <string>

#include "dispatch/command_table.h"
#include "shell/app_context.h"
#include "shell/saved_file_grant.h"
#include "shell/shell_host.h"

namespace ledgora::shell {

inline constexpr const char* kCannotOpenAddress = "this address cannot be opened";
inline constexpr const char* kCannotOpenFile = "only the file just saved can be opened";

// body: the parsed request body, or null when it was empty. exit and restart
// answer null and fill *quit: the caller hands it to the host once the
// answer has gone out. saved: what dialog_save grants and open_path uses up.
dispatch::Answer run_shell_action(const std::string& action, const InJson* body, ShellHost& host,
                                  const AppIdentity& identity, SavedFileGrant& saved,
                                  std::optional<QuitRequest>* quit);

}  // namespace ledgora::shell
