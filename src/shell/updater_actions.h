// The updater's shell actions of POST /api/shell/{action}:
//   updater_check     null, or {version, currentVersion, notes, date} of a signed update
//   updater_install   checks again, then downloads, verifies and installs; null
//                     when nothing is offered any more, else {version}. The
//                     download's progress goes out as "updater://download".
//   updater_manifest  null, or {version, url} of the maker's manifest, url
//                     already checked (https on the portal's host, else the
//                     download page)
// Answers in the command bridge's form; a failure's text is the error's
// display text. One install runs at a time.
#pragma once

#include <string>

#include "dispatch/command_table.h"
#include "shell/event_hub.h"

namespace ledgora::shell {

bool is_updater_action(const std::string& action);

dispatch::Answer run_updater_action(const std::string& action, EventHub& hub);

}  // namespace ledgora::shell
