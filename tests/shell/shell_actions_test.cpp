// The shell actions with a recording host, the headless host's refusals, and
// what the window does with a navigation.
#include "shell/shell_actions.h"

#include <gtest/gtest.h>

#include "dispatch/cli_protocol.h"
#include "shell/external_open.h"
#include "shell/headless_host.h"

namespace ledgora::shell {
namespace {

class RecordingHost : public ShellHost {
 public:
  std::vector<std::string> calls;
  OpenDialogOptions last_open;
  SaveDialogOptions last_save;
  ShellReply save_answer = ShellReply::success();  // cancelled
  ShellReply open_dialog(const OpenDialogOptions& o) override {
    last_open = o;
    calls.push_back("open");
    OutJson paths = OutJson::array({"/tmp/a.csv", "/tmp/b.csv"});
    return ShellReply::success(o.multiple ? paths : OutJson("/tmp/a.csv"));
  }
  ShellReply save_dialog(const SaveDialogOptions& o) override {
    last_save = o;
    calls.push_back("save");
    return save_answer;
  }
  ShellReply message(const std::optional<std::string>& title, const std::string& text, MessageKind kind) override {
    calls.push_back("message " + title.value_or("-") + " " + text + " " + std::to_string(static_cast<int>(kind)));
    return ShellReply::success();
  }
  ShellReply confirm(const std::optional<std::string>&, const std::string& text) override {
    calls.push_back("confirm " + text);
    return ShellReply::success(true);
  }
  ShellReply print_page(const std::string& html) override {
    calls.push_back("print " + html);
    OutJson v = OutJson::object();
    v["printed"] = false;
    return ShellReply::success(v);
  }
  ShellReply window(WindowAction action) override {
    calls.push_back("window " + std::to_string(static_cast<int>(action)));
    return action == WindowAction::IsMaximized ? ShellReply::success(false) : ShellReply::success();
  }
  ShellReply open_url(const std::string& url) override {
    calls.push_back("open_url " + url);
    return ShellReply::success();
  }
  ShellReply open_path(const std::string& path) override {
    calls.push_back("open_path " + path);
    return ShellReply::success();
  }
  void request_quit(int code, bool restart) override {
    calls.push_back("quit " + std::to_string(code) + (restart ? " restart" : ""));
  }
};

std::string act(ShellHost& host, const std::string& action, const std::string& body,
                std::optional<QuitRequest>* quit = nullptr, SavedFileGrant* saved = nullptr) {
  std::optional<InJson> json;
  if (!body.empty()) json = dispatch::parse_payload(body);
  std::optional<QuitRequest> ignored;
  SavedFileGrant none;
  return dispatch::answer_line(run_shell_action(action, json ? &*json : nullptr, host, app_identity(),
                                                saved ? *saved : none, quit ? quit : &ignored));
}

std::string act(ShellHost& host, const std::string& action, const char* body,
                std::optional<QuitRequest>* quit = nullptr) {
  return act(host, action, std::string(body ? body : ""), quit);
}

TEST(ShellActions, VersionAndQuit) {
  RecordingHost host;
  EXPECT_EQ(act(host, "version", nullptr), R"({"ok":{"name":"Ledgora","version":"0.2.0"}})");
  struct Case {
    const char* action;
    const char* body;
    std::optional<int> code;  // none: refused
    bool restart;
  } cases[] = {
      {"exit", nullptr, 0, false},   {"exit", R"({"code":3})", 3, false}, {"exit", R"({"code":255})", 255, false},
      {"restart", "{}", 0, true},    {"exit", R"({"code":-1})", {}, false}, {"exit", R"({"code":256})", {}, false},
      {"exit", R"({"code":"1"})", {}, false}, {"exit", R"({"code":1.5})", {}, false},
  };
  for (const Case& c : cases) {
    std::optional<QuitRequest> quit;
    std::string answer = act(host, c.action, c.body, &quit);
    if (c.code) {
      EXPECT_EQ(answer, R"({"ok":null})");
      ASSERT_TRUE(quit) << c.action;
      EXPECT_EQ(quit->code, *c.code);
      EXPECT_EQ(quit->restart, c.restart);
    } else {
      EXPECT_EQ(answer, R"({"err":"invalid argument `code` for shell action `exit`: expected 0 to 255"})");
      EXPECT_FALSE(quit);
    }
  }
  EXPECT_TRUE(host.calls.empty());  // the server hands the quit to the host after answering
  EXPECT_EQ(act(host, "set_title", "{}"), R"({"err":"unknown shell action `set_title`"})");
}

TEST(ShellActions, OpenUrlOnlyForWebMailAndPhone) {
  RecordingHost host;
  for (const char* url : {"https://example.com/x?a=1", "http://example.com", "mailto:a@b.in", "tel:+911234",
                          "HTTPS://EXAMPLE.COM"}) {
    EXPECT_EQ(act(host, "open_url", (R"({"url":")" + std::string(url) + R"("})").c_str()), R"({"ok":null})") << url;
  }
  for (const char* url : {"file:///etc/passwd", "/home/me/report.pdf", "javascript:alert(1)", "ftp://x", "",
                          "smb://server/share", "data:text/html,x", "-e", "http://x\\u000a--help"}) {
    EXPECT_EQ(act(host, "open_url", (R"({"url":")" + std::string(url) + R"("})").c_str()),
              R"({"err":"this address cannot be opened"})")
        << url;
  }
  EXPECT_EQ(act(host, "open_url", "{}"), R"({"err":"this address cannot be opened"})");
  EXPECT_EQ(act(host, "open_url", R"({"url":5})"),
            R"({"err":"invalid argument `url` for shell action `open_url`: expected a string"})");
  EXPECT_EQ(host.calls.size(), 5u);
}

TEST(ShellActions, OnlyTheFileJustSavedOpensAndOnlyOnce) {
  RecordingHost host;
  SavedFileGrant saved;
  auto open = [&](const std::string& path) {
    OutJson body = OutJson::object();
    body["path"] = path;
    return act(host, "open_path", body.dump(), nullptr, &saved);
  };
  const std::string refused = R"({"err":"only the file just saved can be opened"})";
  const std::string sales = "/home/me/Ledgora-sales.csv";
  const std::string answered = R"({"ok":"/home/me/Ledgora-sales.csv"})";
  EXPECT_EQ(open(sales), refused);  // nothing saved yet

  host.save_answer = ShellReply::success(sales);
  EXPECT_EQ(act(host, "dialog_save", "{}", nullptr, &saved), answered);
  for (const std::string& other : {std::string("/home/me/Ledgora-sales.csv/"), std::string("/home/me/ledgora-sales.csv"),
                                   std::string("/etc/passwd"), std::string("")}) {
    EXPECT_EQ(open(other), refused) << other;
  }
  EXPECT_EQ(act(host, "open_path", "{}", nullptr, &saved), refused);
  EXPECT_EQ(act(host, "open_path", R"({"path":1})", nullptr, &saved),
            R"({"err":"invalid argument `path` for shell action `open_path`: expected a string"})");
  EXPECT_EQ(open(sales), R"({"ok":null})");
  EXPECT_EQ(open(sales), refused);  // used up

  // a cancelled or failed save dialog withdraws the earlier grant
  EXPECT_EQ(act(host, "dialog_save", "{}", nullptr, &saved), answered);
  host.save_answer = ShellReply::success();
  EXPECT_EQ(act(host, "dialog_save", "{}", nullptr, &saved), R"({"ok":null})");
  EXPECT_EQ(open(sales), refused);
  host.save_answer = ShellReply::success(sales);
  EXPECT_EQ(act(host, "dialog_save", "{}", nullptr, &saved), answered);
  host.save_answer = ShellReply::failure("the window is closed");
  EXPECT_EQ(act(host, "dialog_save", "{}", nullptr, &saved), R"({"err":"the window is closed"})");
  EXPECT_EQ(open(sales), refused);

  // a newer save moves the grant to its file
  host.save_answer = ShellReply::success(sales);
  act(host, "dialog_save", "{}", nullptr, &saved);
  host.save_answer = ShellReply::success(std::string("/home/me/items.csv"));
  act(host, "dialog_save", "{}", nullptr, &saved);
  EXPECT_EQ(open(sales), refused);
  EXPECT_EQ(open("/home/me/items.csv"), R"({"ok":null})");

  std::vector<std::string> opened;
  for (const std::string& c : host.calls) {
    if (c.rfind("open_path ", 0) == 0) opened.push_back(c);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"open_path " + sales, "open_path /home/me/items.csv"}));
}

TEST(ShellActions, ALocalFileOpensOnlyWhenItIsAnExistingFileByAbsolutePath) {
  // Refusals come before xdg-open is started.
  for (const char* path : {"", "relative.csv", "-e", "/no/such/file.csv", "/tmp"}) {
    EXPECT_EQ(open_local_file(path), "this file cannot be opened") << path;
  }
}

TEST(ShellActions, DialogsPassTheirOptions) {
  RecordingHost host;
  EXPECT_EQ(act(host, "dialog_open",
                R"({"title":"Pick","multiple":true,"filters":[{"name":"CSV","extensions":["csv","txt"]}]})"),
            R"({"ok":["/tmp/a.csv","/tmp/b.csv"]})");
  EXPECT_EQ(host.last_open.title, "Pick");
  ASSERT_EQ(host.last_open.filters.size(), 1u);
  EXPECT_EQ(host.last_open.filters[0].extensions, (std::vector<std::string>{"csv", "txt"}));
  EXPECT_EQ(act(host, "dialog_open", "{}"), R"({"ok":"/tmp/a.csv"})");
  EXPECT_FALSE(host.last_open.multiple);
  EXPECT_EQ(act(host, "dialog_open", R"({"directory":true,"title":null})"), R"({"ok":"/tmp/a.csv"})");
  EXPECT_TRUE(host.last_open.directory);
  EXPECT_FALSE(host.last_open.title);
  EXPECT_EQ(act(host, "dialog_save", R"({"defaultPath":"/tmp/sales.csv"})"), R"({"ok":null})");
  EXPECT_EQ(host.last_save.default_path, "/tmp/sales.csv");
  EXPECT_EQ(act(host, "dialog_open", R"({"multiple":"yes"})"),
            R"({"err":"invalid argument `multiple` for shell action `dialog_open`: expected a boolean"})");
  EXPECT_EQ(act(host, "dialog_save", R"({"filters":[{"name":"CSV"}]})"),
            R"({"err":"invalid argument `filters` for shell action `dialog_save`: expected a list of {name, extensions}"})");
}

TEST(ShellActions, MessagesAndConfirm) {
  RecordingHost host;
  EXPECT_EQ(act(host, "message", R"({"title":"Saved","message":"Backup written"})"), R"({"ok":null})");
  EXPECT_EQ(act(host, "message", R"({"message":"Disk full","kind":"error"})"), R"({"ok":null})");
  EXPECT_EQ(act(host, "message", R"({"message":"x","kind":"shout"})"), R"({"err":"unknown message kind `shout`"})");
  EXPECT_EQ(act(host, "message", "{}"), R"({"err":"shell action `message` needs `message`"})");
  EXPECT_EQ(act(host, "confirm", R"({"message":"Delete?"})"), R"({"ok":true})");
  EXPECT_EQ(act(host, "print_page", R"({"html":"<p>INV-1</p>"})"), R"({"ok":{"printed":false}})");
  EXPECT_EQ(act(host, "print_page", "{}"), R"({"err":"shell action `print_page` needs `html`"})");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"message Saved Backup written 0", "message - Disk full 2",
                                                  "confirm Delete?", "print <p>INV-1</p>"}));
}

TEST(ShellActions, WindowActions) {
  RecordingHost host;
  const char* names[] = {"minimize", "toggle_maximize", "maximize", "unmaximize", "close", "start_dragging"};
  for (const char* n : names) {
    EXPECT_EQ(act(host, "window", (R"({"action":")" + std::string(n) + R"("})").c_str()), R"({"ok":null})") << n;
  }
  EXPECT_EQ(act(host, "window", R"({"action":"is_maximized"})"), R"({"ok":false})");
  EXPECT_EQ(act(host, "window", R"({"action":"set_title"})"), R"({"err":"unknown window action `set_title`"})");
  EXPECT_EQ(act(host, "window", "{}"), R"({"err":"unknown window action ``"})");
  EXPECT_EQ(host.calls.size(), 7u);
  EXPECT_EQ(host.calls[4], "window 4");  // close
}

TEST(ShellActions, HeadlessHostHasNoWindow) {
  HeadlessHost host;
  EXPECT_EQ(act(host, "dialog_open", "{}"), R"({"err":"dialogs are only available in the Ledgora window"})");
  EXPECT_EQ(act(host, "dialog_save", "{}"), R"({"err":"dialogs are only available in the Ledgora window"})");
  EXPECT_EQ(act(host, "message", R"({"message":"m"})"),
            R"({"err":"dialogs are only available in the Ledgora window"})");
  EXPECT_EQ(act(host, "confirm", R"({"message":"m"})"),
            R"({"err":"dialogs are only available in the Ledgora window"})");
  EXPECT_EQ(act(host, "window", R"({"action":"minimize"})"),
            R"({"err":"window control is only available in the Ledgora window"})");
  EXPECT_EQ(act(host, "print_page", R"({"html":"<p></p>"})"),
            R"({"err":"printing is only available in the Ledgora window"})");
  EXPECT_EQ(act(host, "version", nullptr), R"({"ok":{"name":"Ledgora","version":"0.2.0"}})");
  host.request_quit(7, false);
  host.request_quit(0, true);  // the first request wins
  QuitRequest q = host.wait();
  EXPECT_EQ(q.code, 7);
  EXPECT_FALSE(q.restart);
}

TEST(Navigation, WhatTheWindowDoesWithAnAddress) {
  using C = NavigationChoice;
  struct Case {
    const char* uri;
    bool new_window;
    C want;
  } cases[] = {
      {"http://127.0.0.1:4100/", false, C::Allow},
      {"http://127.0.0.1:4100/app/parties?x=1", false, C::Allow},
      {"http://localhost:4100/", false, C::Allow},
      {"http://127.0.0.1:4100", false, C::Allow},
      {"http://127.0.0.1:4100/print", true, C::Block},          // no second window
      {"http://127.0.0.1:41000/", false, C::OpenOutside},       // another port is outside
      {"http://127.0.0.1:4100@evil.example/", false, C::OpenOutside},
      {"about:blank", false, C::Allow},
      {"about:blank", true, C::Block},
      {"about:srcdoc", false, C::Allow},  // the invoice preview's frame
      {"about:srcdoc", true, C::Block},
      {"about:srcdocx", false, C::Block},
      {"blob:http://127.0.0.1:4100/5f0c", false, C::Allow},
      {"blob:http://evil.example/5f0c", false, C::Block},
      {"https://wa.me/919999999999?text=Hi", false, C::OpenOutside},
      {"https://example.com", true, C::OpenOutside},
      {"mailto:gst@shop.in", false, C::OpenOutside},
      {"tel:+911234567890", true, C::OpenOutside},
      {"file:///etc/passwd", false, C::Block},
      {"javascript:alert(1)", false, C::Block},
      {"data:text/html,<b>x</b>", false, C::Block},
  };
  for (const Case& c : cases) EXPECT_EQ(navigation_choice(c.uri, 4100, c.new_window), c.want) << c.uri;
}

}  // namespace
}  // namespace ledgora::shell
