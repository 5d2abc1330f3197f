// WhatsApp links: whatsapp_share_url's number and message rules, and
// open_whatsapp handing the link to a fake xdg-open put first on PATH (its
// arguments recorded; a failing one gives its stderr as the io error).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/connections.h"
#include "commands/printing/export_text.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Checks links in two ways: as the text whatsapp_share_url returns, and as the argument a launched
// program receives from open_whatsapp. For the second, SetUp puts bin_ at the head of PATH,
// fake_opener writes a script there, the command runs it, and recorded reads back what it was
// given. fake_opener therefore has to be called before open_whatsapp in a test.
class WhatsappLinks : public testing::CommandFixture {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // A missing PATH is kept as an empty text, so TearDown then leaves PATH empty, not unset.
    old_path_ = path ? path : "";
    setenv("PATH", (bin_.path() + ":" + old_path_).c_str(), 1);
  }
  // The environment belongs to the process and outlives the fixture; without this, later tests
  // would still search this test's folder first.
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  // A fake xdg-open: writes each argument on a line of args.txt, then runs `tail`.
  void fake_opener(const std::string& tail) {
    const std::string script = bin_.path() + "/xdg-open";
    // The script empties args.txt on each run and then appends, so recorded holds the last run
    // only. The stream closes with this statement, which matters because Linux will not run a file
    // that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\n: > '" << args_file() << "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                          << args_file() << "'; done\n" << tail << "\n";
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  }
  std::string args_file() const { return bin_.path() + "/args.txt"; }
  std::string recorded() const {
    std::ifstream in(args_file());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string args(const std::string& phone, const std::string& message) {
    return json{{"phone", phone}, {"message", message}}.dump();
  }

  testing::TempDir bin_;
  std::string old_path_;
};

TEST_F(WhatsappLinks, NumbersAndMessagesAsTheLinkCarriesThem) {
  struct Case {
    const char* phone;
    const char* message;
    const char* link;
  };
  // Everything but digits is dropped from the number, and 91 goes in front only when ten digits
  // are left: 098765 43210 leaves eleven and stays as it is, +91 98765 43210 leaves twelve. In the
  // message a blank becomes +, so a real + has to become %2B.
  const Case cases[] = {
      {"98765 43210", "Hi", "https://wa.me/919876543210?text=Hi"},
      {"98765-43210", "", "https://wa.me/919876543210?text="},
      {"+91 98765 43210", "a b", "https://wa.me/919876543210?text=a+b"},
      {"098765 43210", "x", "https://wa.me/09876543210?text=x"},
      {"no digits", "x", "https://wa.me/?text=x"},
      {"9876543210", "Hello, bill \xE2\x82\xB9" "1,250", "https://wa.me/919876543210?text=Hello%2C+bill+%E2%82%B91%2C250"},
      {"9876543210", "Tom & Jerry #1/2\n-._~+", "https://wa.me/919876543210?text=Tom+%26+Jerry+%231%2F2%0A-._~%2B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phone);
    EXPECT_EQ(ok("whatsapp_share_url", args(c.phone, c.message)), c.link);
  }
}

TEST_F(WhatsappLinks, TheBaseAddressIsAnHttpsPreference) {
  ASSERT_TRUE(app_pref_set(commands::kWhatsappBasePref, "https://chat.example.in/").ok());
  EXPECT_EQ(ok("whatsapp_share_url", args("9876543210", "Hi")), "https://chat.example.in/919876543210?text=Hi");
  // The preference is stored without complaint, but a base that is not https is passed over and
  // the link goes back to wa.me.
  ASSERT_TRUE(app_pref_set(commands::kWhatsappBasePref, "file:///etc").ok());
  EXPECT_EQ(ok("whatsapp_share_url", args("9876543210", "Hi")), "https://wa.me/919876543210?text=Hi");
}

TEST_F(WhatsappLinks, OpenHandsTheWholeLinkToXdgOpenAsOneArgument) {
  fake_opener("exit 0");
  EXPECT_EQ(call("open_whatsapp", args("98765 43210", "Bill & total: 1,250")), R"({"ok":null})");
  // Each argument gets its own line, so a single line shows that the link was not split at its &
  // or blanks.
  EXPECT_EQ(recorded(), "https://wa.me/919876543210?text=Bill+%26+total%3A+1%2C250\n");
}

TEST_F(WhatsappLinks, AFailingOpenerGivesItsErrorText) {
  // Text on stderr becomes the message without its line end, and code 3 is not mentioned. The
  // second script writes nothing there, so the exit code has to serve.
  fake_opener("echo 'xdg-open: no method available for opening it' >&2; exit 3");
  EXPECT_EQ(err("open_whatsapp", args("9876543210", "Hi")), "io error: xdg-open: no method available for opening it");
  fake_opener("exit 4");
  EXPECT_EQ(err("open_whatsapp", args("9876543210", "Hi")), "io error: xdg-open exited with code 4");
}

TEST_F(WhatsappLinks, ArgumentsAreRequiredTexts) {
  // call gives the raw answer, so the message starts 8 bytes in, after the JSON that wraps it.
  EXPECT_EQ(call("open_whatsapp", R"({"phone":"1"})").find("invalid args `message` for command `open_whatsapp`"),
            8u);
  EXPECT_EQ(call("whatsapp_share_url", R"({"phone":1,"message":""})").find("invalid args `phone`"), 8u);
}

}  // namespace
}  // namespace ledgora
