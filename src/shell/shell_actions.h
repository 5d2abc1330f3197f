// The shell actions of POST /api/shell/{action}: reads the action's JSON
// arguments, checks them and asks the host. Answers in the command bridge's
// form ({"ok": VALUE} / {"err": TEXT}).
#pragma once

#include <string>

#include "dispatch/command_table.h"
#include "shell/app_context.h"
#include "shell/shell_host.h"

namespace ledgora::shell {

inline constexpr const char* kCannotOpenAddress = "this address cannot be opened";

// body: the parsed request body, or null when it was empty. exit and restart
// answer null and fill *quit: the caller hands it to the host once the
// answer has gone out.
dispatch::Answer run_shell_action(const std::string& action, const InJson* body, ShellHost& host,
                                  const AppIdentity& identity, std::optional<QuitRequest>* quit);

}  // namespace ledgora::shell
