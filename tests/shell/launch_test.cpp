// The command line of `ledgora` and the application context.
#include <gtest/gtest.h>
#include <pthread.h>

#include "shell/app_context.h"
#include "shell/launch_options.h"

namespace ledgora::shell {
namespace {

// With no mode flag the window is chosen. The later cases show that flags may come in either order
// and that --help wins over --serve.
TEST(LaunchArgs, Modes) {
  std::string err;
  auto o = parse_launch_args({}, &err);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->mode, LaunchOptions::Mode::Window);
  EXPECT_EQ(o->port, 0);
  o = parse_launch_args({"--serve", "--port", "8123"}, &err);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->mode, LaunchOptions::Mode::Serve);
  EXPECT_EQ(o->port, 8123);
  // --port stands before the flag it depends on, so whether the two go together can be judged only
  // once all arguments are read.
  o = parse_launch_args({"--port", "0", "--serve"}, &err);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->mode, LaunchOptions::Mode::Serve);
  o = parse_launch_args({"--version"}, &err);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->mode, LaunchOptions::Mode::Version);
  o = parse_launch_args({"--serve", "--help"}, &err);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->mode, LaunchOptions::Mode::Help);
  o = parse_launch_args({"--screenshot", "/tmp/s.png"}, &err);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->screenshot_path, "/tmp/s.png");
  EXPECT_FALSE(o->automation);
}

// Automation has to stay off unless its flag is given; another option, here the portal address,
// must not turn it on.
TEST(LaunchArgs, AutomationOnlyWhenAskedAndOnlyForTheWindow) {
  std::string err;
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--portal-url", "http://127.0.0.1:3999"}}) {
    auto o = parse_launch_args(args, &err);
    ASSERT_TRUE(o) << err;
    EXPECT_FALSE(o->automation);
  }
  // WebKitWebDriver may pass the flag again after ours.
  auto o = parse_launch_args({"--automation", "--portal-url", "http://127.0.0.1:3999", "--automation"}, &err);
  ASSERT_TRUE(o) << err;
  EXPECT_EQ(o->mode, LaunchOptions::Mode::Window);
  EXPECT_TRUE(o->automation);
  EXPECT_EQ(o->portal_url, "http://127.0.0.1:3999");
}

// A bad command line gives no options and one exact message. The port cases mark the limits: 65536
// is one above the highest port, -1 is below zero, and 80x begins with a number but is refused as
// a whole.
TEST(LaunchArgs, Mistakes) {
  struct Case {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"--serve", "--port"}, "--port needs a value"},
      {{"--serve", "--port", "http"}, "--port needs a number from 0 to 65535, not http"},
      {{"--serve", "--port", "65536"}, "--port needs a number from 0 to 65535, not 65536"},
      {{"--serve", "--port", "-1"}, "--port needs a number from 0 to 65535, not -1"},
      {{"--serve", "--port", "80x"}, "--port needs a number from 0 to 65535, not 80x"},
      {{"--port", "80"}, "--port goes with --serve"},
      {{"--serve", "--screenshot", "a.png"}, "--screenshot needs the window, not --serve"},
      {{"--frobnicate"}, "unknown argument --frobnicate"},
      {{"--serve", "--automation"}, "--automation needs the window, not --serve"},
      {{"--serve", "--portal-url"}, "--portal-url needs a value"},
      {{"--portal-url", "ftp://portal.example.in"},
       "--portal-url needs an http:// or https:// address, not ftp://portal.example.in"},
  };
  for (const Case& c : cases) {
    // A fresh text for each case, so a message left from the one before cannot satisfy the check.
    std::string err;
    EXPECT_FALSE(parse_launch_args(c.args, &err)) << c.why;
    EXPECT_EQ(err, c.why);
  }
}

TEST(LaunchArgs, PortalAddressForTheWindowAndTheServer) {
  std::string err;
  auto o = parse_launch_args({"--serve", "--portal-url", "http://127.0.0.1:41234", "--port", "0"}, &err);
  ASSERT_TRUE(o) << err;
  EXPECT_EQ(o->mode, LaunchOptions::Mode::Serve);
  EXPECT_EQ(o->portal_url, "http://127.0.0.1:41234");
  o = parse_launch_args({"--portal-url", "https://portal.example.in/base/"}, &err);
  ASSERT_TRUE(o) << err;
  EXPECT_EQ(o->mode, LaunchOptions::Mode::Window);
  EXPECT_EQ(o->portal_url, "https://portal.example.in/base/");
  // Without the flag the address is unset rather than empty, so callers can tell that none was
  // given.
  o = parse_launch_args({"--serve"}, &err);
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->portal_url);
}

// The scheme is matched in either letter case and a host must follow it: a port or a user name
// alone is not enough. Spaces, tabs and line breaks are refused, even at the end.
TEST(LaunchArgs, PortalAddressMustBeHttpOrHttpsWithAHost) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"http://localhost:3000", true},
      {"HTTPS://Portal.Example.in", true},
      {"http://192.168.1.2:3000/", true},
      {"https://portal.example.in/api?x=1", true},
      {"http://[::1]:3000", true},
      {"http://", false},
      {"https:///path", false},
      {"http://:3000", false},
      {"http://user@", false},
      {"portal.example.in", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http:/portal.example.in", false},
      {"http://portal example.in", false},
      {"http://portal.example.in\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_portal_url(c.url), c.ok) << c.url;
  EXPECT_FALSE(is_portal_url(std::string("http://a\tb")));
}

TEST(LaunchUrl, CarriesThePortalEncodedAfterTheToken) {
  // The page address already has a fragment holding the token, so the portal is added to it with
  // "&" instead of a second "#".
  const std::string page = "http://127.0.0.1:5000/#ledgora-token=abc";
  EXPECT_EQ(launch_url(page, std::nullopt), page);
  // The colon becomes %3A and the slash %2F; without a portal the address above comes back
  // unchanged.
  EXPECT_EQ(launch_url(page, "http://127.0.0.1:41234"),
            "http://127.0.0.1:5000/#ledgora-token=abc&ledgora-portal=http%3A%2F%2F127.0.0.1%3A41234");
  // "&", "#" and "=" of the address cannot end the fragment's value.
  EXPECT_EQ(launch_url(page, "https://p.in/a?b=1&c=2#d"),
            "http://127.0.0.1:5000/#ledgora-token=abc&ledgora-portal=https%3A%2F%2Fp.in%2Fa%3Fb%3D1%26c%3D2%23d");
}

// Start-up depends on index.html being embedded, so its absence is reported as an error when the
// context is made and not later by an empty window.
TEST(AppContext, NeedsThePageAmongTheEmbeddedFiles) {
  static const unsigned char kByte[] = {0};
  const EmbeddedAsset with_page[] = {{"index.html", "text/html; charset=utf-8", kByte, 1}};
  const EmbeddedAsset without_page[] = {{"logo.svg", "image/svg+xml", kByte, 1}};
  auto ok = create_app_context(AssetTable{with_page, 1});
  ASSERT_TRUE(ok.ok());
  // A reference into the result, so "ok" has to live as long as ctx is used.
  const AppContext& ctx = ok.value();
  EXPECT_EQ(ctx.identity.product_name, "Ledgora");
  EXPECT_EQ(ctx.identity.version, "0.2.0");
  EXPECT_EQ(ctx.window.label, "main");
  EXPECT_EQ(ctx.window.page, "index.html");
  EXPECT_EQ(ctx.window.title, "Ledgora");
  EXPECT_EQ(ctx.window.width, 1360);
  EXPECT_EQ(ctx.window.height, 860);
  EXPECT_EQ(ctx.window.min_width, 1024);
  EXPECT_EQ(ctx.window.min_height, 680);
  EXPECT_FALSE(ctx.window.decorations);
  auto bad = create_app_context(AssetTable{without_page, 1});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().display(), "not found: the embedded files have no index.html");
}

// The window gets the configured size or, if that is larger, the work area less the frame. The
// minimum is lowered when even that does not fit, so it never exceeds the size.
TEST(AppContext, TheWindowFitsTheWorkArea) {
  WindowConfig config;
  config.width = 1360;
  config.height = 860;
  config.min_width = 1024;
  config.min_height = 680;
  struct Case {
    const char* what;
    int area_w, area_h, frame_w, frame_h;
    WindowSize want;
  };
  // With an area of 1024 by 728 and a frame of 10 by 52, 1014 by 676 is left; both are below the
  // minimum of 1024 by 680, so size and minimum become 1014 by 676. A frame of -4 used as it
  // stands would give 1304 for an area of 1300. An area of 0 leaves the configured size alone.
  const Case cases[] = {
      {"a large screen keeps the size", 1920, 1040, 10, 10, {1360, 860, 1024, 680}},
      {"the screen's own size, with a shadow", 1360, 860, 10, 10, {1350, 850, 1024, 680}},
      {"1366 by 768 less a task bar", 1366, 728, 0, 0, {1360, 728, 1024, 680}},
      {"1024 by 768 less a task bar and a shadow: the minimum gives way", 1024, 728, 10, 52, {1014, 676, 1014, 676}},
      {"an unknown work area", 0, 0, 10, 10, {1360, 860, 1024, 680}},
      {"a negative frame counts as none", 1300, 800, -4, -4, {1300, 800, 1024, 680}},
  };
  for (const Case& c : cases) {
    const WindowSize got = fit_window(config, c.area_w, c.area_h, c.frame_w, c.frame_h);
    EXPECT_EQ(got.width, c.want.width) << c.what;
    EXPECT_EQ(got.height, c.want.height) << c.what;
    EXPECT_EQ(got.min_width, c.want.min_width) << c.what;
    EXPECT_EQ(got.min_height, c.want.min_height) << c.what;
  }
}

// Runs a function on a new thread and measures that thread's stack from the inside.
TEST(AppContext, BuiltOnAThreadWithAnEightMebibyteStack) {
  size_t stack = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  // The function writes to locals of this test, which are read right after the call, so the call
  // must not return before the function has ended.
  ASSERT_TRUE(run_on_sized_stack(kContextStackBytes, [&] {
    pthread_attr_t attr;
    // A failure here leaves only the inner function. The stack size then stays 0 and the last
    // check fails as well.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(caller, pthread_self());
  }));
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(kContextStackBytes, 8388608u);
  // At least, not exactly, because the system may give a thread more than was asked for.
  EXPECT_GE(stack, kContextStackBytes);
}

}  // namespace
}  // namespace ledgora::shell
