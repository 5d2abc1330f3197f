/*
 * Turns an action name and its JSON arguments into a call on the host, and the host's reply into
 * an answer. Each branch reads its arguments through Args, which remembers the first type error,
 * and tests that error before it calls the host, so a wrongly typed argument never opens a dialog.
 * dialog_save and open_path are tied together by the grant in saved. version, exit and restart are
 * answered here without the host.
 */
#include "shell/shell_actions.h"

#include <map>
#include <optional>

#include "shell/external_open.h"

namespace ledgora::shell {
namespace {

// Reading the arguments: a wrong type fails the action with a plain text.
struct Args {
  // Null when the request had no body; get then reports every argument as absent.
  const InJson* body;
  const std::string& action;
  std::string error;

  // A missing key, a JSON null and a body that is not an object all come back as nullptr, so
  // callers treat them alike as "not given". The pointer points into body.
  const InJson* get(const char* key) {
    if (!body || !body->is_object()) return nullptr;
    auto it = body->find(key);
    if (it == body->end() || it->is_null()) return nullptr;
    return &*it;
  }
  void fail(const char* key, const char* expected) {
    // The first error stays: when both title and filters are wrong, the answer names title, which
    // is read first.
    if (error.empty()) error = "invalid argument `" + std::string(key) + "` for shell action `" + action + "`: expected " + expected;
  }
  std::optional<std::string> text(const char* key) {
    const InJson* v = get(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
      fail(key, "a string");
      return std::nullopt;
    }
    return v->get<std::string>();
  }
  bool flag(const char* key) {
    const InJson* v = get(key);
    if (!v) return false;
    if (!v->is_boolean()) {
      fail(key, "a boolean");
      return false;
    }
    return v->get<bool>();
  }
  // All or nothing: one bad entry fails the action and returns no filters. extensions is required,
  // while name may be left out and is then empty; a name of null is an error, as it is present but
  // no string.
  std::vector<FileFilter> filters() {
    std::vector<FileFilter> out;
    const InJson* v = get("filters");
    if (!v) return out;
    if (!v->is_array()) {
      fail("filters", "a list of {name, extensions}");
      return out;
    }
    for (const InJson& f : *v) {
      FileFilter filter;
      // For an entry that is not an object, end() is only a placeholder. The is_object test must
      // stay first in the condition below, so that neither iterator is dereferenced then.
      auto name = f.is_object() ? f.find("name") : f.end();
      auto exts = f.is_object() ? f.find("extensions") : f.end();
      if (!f.is_object() || (name != f.end() && !name->is_string()) || exts == f.end() || !exts->is_array()) {
        fail("filters", "a list of {name, extensions}");
        return {};
      }
      if (name != f.end()) filter.name = name->get<std::string>();
      for (const InJson& e : *exts) {
        if (!e.is_string()) {
          fail("filters", "a list of {name, extensions}");
          return {};
        }
        filter.extensions.push_back(e.get<std::string>());
      }
      out.push_back(std::move(filter));
    }
    return out;
  }
};

dispatch::Answer to_answer(ShellReply reply) {
  if (!reply.ok) return dispatch::Answer::failure(std::move(reply.error));
  return dispatch::Answer::success(to_json_text(reply.value));
}

// Names match exactly, case included; an unknown one gives nullopt, which the caller turns into an
// error.
std::optional<WindowAction> window_action(const std::string& name) {
  static const std::map<std::string, WindowAction> kActions{
      {"minimize", WindowAction::Minimize},         {"toggle_maximize", WindowAction::ToggleMaximize},
      {"maximize", WindowAction::Maximize},         {"unmaximize", WindowAction::Unmaximize},
      {"close", WindowAction::Close},               {"start_dragging", WindowAction::StartDragging},
      {"is_maximized", WindowAction::IsMaximized},
  };
  auto it = kActions.find(name);
  if (it == kActions.end()) return std::nullopt;
  return it->second;
}

}  // namespace

dispatch::Answer run_shell_action(const std::string& action, const InJson* body, ShellHost& host,
                                  const AppIdentity& identity, SavedFileGrant& saved,
                                  std::optional<QuitRequest>* quit) {
  Args args{body, action, {}};
  // Reads args.error when called, not when defined, so it reports whatever the reads in between
  // have recorded.
  auto failed = [&] { return dispatch::Answer::failure(args.error); };

  if (action == "version") {
    OutJson v = OutJson::object();
    v["name"] = identity.product_name;
    v["version"] = identity.version;
    return dispatch::Answer::success(to_json_text(v));
  }
  if (action == "open_url") {
    auto url = args.text("url");
    if (!args.error.empty()) return failed();
    // A missing url gets the same answer as one that is_openable_url refuses.
    if (!url || !is_openable_url(*url)) return dispatch::Answer::failure(kCannotOpenAddress);
    return to_answer(host.open_url(*url));
  }
  if (action == "dialog_open") {
    OpenDialogOptions o;
    o.title = args.text("title");
    o.default_path = args.text("defaultPath");
    o.directory = args.flag("directory");
    o.multiple = args.flag("multiple");
    o.filters = args.filters();
    if (!args.error.empty()) return failed();
    return to_answer(host.open_dialog(o));
  }
  if (action == "dialog_save") {
    SaveDialogOptions o;
    o.title = args.text("title");
    o.default_path = args.text("defaultPath");
    o.filters = args.filters();
    if (!args.error.empty()) return failed();
    ShellReply reply = host.save_dialog(o);
    // A cancelled dialog is an ok reply with null, so the string test is what sends it to
    // withdraw. The grant is set before the answer is returned, so the page can ask for open_path
    // as soon as it has the path.
    if (reply.ok && reply.value.is_string()) saved.grant(reply.value.get<std::string>());
    else saved.withdraw();
    return to_answer(std::move(reply));
  }
  if (action == "print_page") {
    auto html = args.text("html");
    if (!args.error.empty()) return failed();
    if (!html) return dispatch::Answer::failure("shell action `print_page` needs `html`");
    return to_answer(host.print_page(*html));
  }
  if (action == "open_path") {
    auto path = args.text("path");
    if (!args.error.empty()) return failed();
    // take comes before the host call, so the grant is spent even if opening then fails, and a
    // second try needs a new save. A path that does not match leaves the grant in place.
    if (!path || !saved.take(*path)) return dispatch::Answer::failure(kCannotOpenFile);
    return to_answer(host.open_path(*path));
  }
  if (action == "message" || action == "confirm") {
    auto title = args.text("title");
    auto text = args.text("message");
    // confirm has no kind, so a "kind" sent with it is ignored, whatever its type.
    auto kind_text = action == "message" ? args.text("kind") : std::nullopt;
    if (!args.error.empty()) return failed();
    if (!text) return dispatch::Answer::failure("shell action `" + action + "` needs `message`");
    if (action == "confirm") return to_answer(host.confirm(title, *text));
    MessageKind kind = MessageKind::Info;
    // An absent kind equals none of these texts and stays Info; only a text that is present and
    // unknown is an error.
    if (kind_text == "warning") kind = MessageKind::Warning;
    else if (kind_text == "error") kind = MessageKind::Error;
    else if (kind_text && *kind_text != "info") {
      return dispatch::Answer::failure("unknown message kind `" + *kind_text + "`");
    }
    return to_answer(host.message(title, *text, kind));
  }
  if (action == "window") {
    auto name = args.text("action");
    if (!args.error.empty()) return failed();
    // A missing name takes the same way as an unknown one and is shown as empty in the error.
    auto which = name ? window_action(*name) : std::nullopt;
    if (!which) return dispatch::Answer::failure("unknown window action `" + name.value_or("") + "`");
    return to_answer(host.window(*which));
  }
  if (action == "restart" || action == "exit") {
    int code = 0;
    if (action == "exit") {
      const InJson* c = args.get("code");
      if (c) {
        // The type is tested before the value is read, so 3.0 is refused. The range is checked as
        // 64 bits before the cast to int: 4294967296 would otherwise become 0. A process exit
        // status holds just 0 to 255.
        if (!c->is_number_integer() || c->get<int64_t>() < 0 || c->get<int64_t>() > 255) {
          return dispatch::Answer::failure("invalid argument `code` for shell action `exit`: expected 0 to 255");
        }
        code = static_cast<int>(c->get<int64_t>());
      }
    }
    *quit = QuitRequest{code, action == "restart"};
    return dispatch::Answer::success("null");
  }
  return dispatch::Answer::failure("unknown shell action `" + action + "`");
}

}  // namespace ledgora::shell
