// The updater against the portal's HTTPS update listener on 127.0.0.1, with a
// throw-away certificate and signing key: a good package reaches a fake
// installer; a bad signature, another key, an unsigned package, a failed
// download and a failing installer are each refused with their text, and the
// installer never sees a package that did not verify. The manifest's
// download address is used only when it is https on the portal's own host.
#include "shell/updater.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>

#include "app/connections.h"
#include "base/version_compare.h"
#include "crypto/minisign.h"
#include "portal/update_server.h"
#include "shell/event_hub.h"
#include "shell/updater_actions.h"
#include "support/minisign_signer.h"
#include "support/test_env.h"
#include "support/tls_cert.h"

namespace ledgora::shell {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kPackage = "!<arch>\ndebian-binary   0 0 0 644 4 `\n2.0\nthe new Ledgora";

void write_file(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cert_dir_ = new testing::TempDir();
    cert_ = new testing::TestCertificate(testing::make_test_certificate(cert_dir_->path()));
  }
  static void TearDownTestSuite() {
    delete cert_;
    delete cert_dir_;
  }

  void SetUp() override {
    folder_ = dir_.path() + "/updates";
    write_file(folder_ + "/downloads/ledgora_0.3.0_amd64.deb", kPackage);
    portal::UpdateServerOptions o{folder_, cert_->cert_file, cert_->key_file};
    auto server = portal::UpdateServer::open(o);
    ASSERT_TRUE(server.ok()) << server.error().message;
    server_ = std::move(server).value();
    auto port = server_->bind("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    server_->start();
    portal_ = "https://127.0.0.1:" + std::to_string(port.value());
    offer(signer_.sign_base64(kPackage));

    // The fake installer keeps the package it is given and its arguments.
    installer_ = dir_.path() + "/fake-installer.sh";
    write_file(installer_, "#!/bin/sh\necho \"$@\" > \"" + dir_.path() + "/args\"\ncp \"$2\" \"" + dir_.path() +
                               "/installed.deb\"\nexit ${FAKE_EXIT:-0}\n");
    ::chmod(installer_.c_str(), 0700);
    set_pref("updater.portal_url", portal_);
    set_pref("updater.pubkey", signer_.public_key_setting());
    set_pref("updater.ca_file", cert_->cert_file);
    set_pref("updater.installer", InJson::array({installer_, "install", "{file}"}).dump());
  }
  void TearDown() override {
    if (server_) server_->stop();
  }

  static void set_pref(const std::string& key, const std::string& value) {
    ASSERT_TRUE(app_pref_set(key, value).ok()) << key;
  }

  // The signed update the endpoint describes.
  void offer(const std::string& signature, const std::string& url_path = "/downloads/ledgora_0.3.0_amd64.deb",
             const std::string& version = "0.3.0") {
    InJson platforms = InJson::object();
    platforms["linux-" + load_updater_settings().value().arch] = {{"url", portal_ + url_path}, {"signature", signature}};
    write_file(folder_ + "/update.json", InJson{{"version", version},
                                                {"notes", "Faster bills"},
                                                {"pub_date", "2026-12-01T00:00:00Z"},
                                                {"platforms", platforms}}
                                             .dump());
  }

  // {"ok": ...} or {"err": "..."}, as the page reads it.
  InJson act(const std::string& action) {
    dispatch::Answer a = run_updater_action(action, hub_);
    return a.ok ? InJson{{"ok", InJson::parse(a.text)}} : InJson{{"err", a.text}};
  }

  bool installer_ran() const { return fs::exists(dir_.path() + "/args"); }

  static testing::TempDir* cert_dir_;
  static testing::TestCertificate* cert_;
  testing::TempDataDir data_dir_;
  testing::TempDir dir_;
  testing::MinisignSigner signer_;
  EventHub hub_;
  std::unique_ptr<portal::UpdateServer> server_;
  std::string folder_, portal_, installer_;
};

testing::TempDir* UpdaterTest::cert_dir_ = nullptr;
testing::TestCertificate* UpdaterTest::cert_ = nullptr;

TEST(UpdaterSettings, BuiltInsInstallWithPkexecAptAndReachTheEndpointOverHttps) {
  testing::TempDataDir data;
  auto s = load_updater_settings();
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value().installer, (std::vector<std::string>{"pkexec", "apt-get", "install", "-y", "{file}"}));
  EXPECT_EQ(s.value().current_version, "0.2.0");
  EXPECT_EQ(s.value().public_key.size(), 152u);
  EXPECT_TRUE(crypto::parse_minisign_public_key(s.value().public_key).ok());
  EXPECT_EQ(update_endpoint_url(s.value()),
            "https://portal.ledgora.in/api/desktop/updater/linux/" + s.value().arch + "/0.2.0");

  for (const char* bad : {"\"pkexec apt-get install\"", "[]", "[\"\"]", "[\"a\", 3]", "not json"}) {
    ASSERT_TRUE(app_pref_set("updater.installer", bad).ok());
    auto refused = load_updater_settings();
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error().message, "updater.installer must be a list of texts (the installer and its arguments)");
  }
}

TEST(VersionCompare, ComparesPartByPartAsNumbers) {
  struct Case {
    const char* candidate;
    const char* installed;
    bool newer;
  };
  const Case cases[] = {
      {"1.10.0", "1.9.9", true},   {"1.9.9", "1.10.0", false}, {"v1.2", "1.2.0", false},
      {"1.2.0", "v1.2", false},    {"1.2.0-rc1", "1.2.0", false}, {"1.2.1-rc1", "1.2.0", true},
      {" V2 ", "1.99.99", true},   {"1.2.x", "1.2.0", false},  {"1.2.0.1", "1.2", true},
      {"", "0.0.0", false},        {"0.2.0", "0.2.0", false}, {"0.3.0", "0.2.0", true},
  };
  for (const Case& c : cases) EXPECT_EQ(version_newer(c.candidate, c.installed), c.newer) << c.candidate << " vs " << c.installed;
}

TEST_F(UpdaterTest, ChecksThenInstallsAVerifiedPackageThroughTheInstaller) {
  EXPECT_EQ(act("updater_check"), (InJson{{"ok",
                                          {{"version", "0.3.0"},
                                           {"currentVersion", "0.2.0"},
                                           {"notes", "Faster bills"},
                                           {"date", "2026-12-01T00:00:00Z"}}}}));
  auto events = hub_.subscribe();
  EXPECT_EQ(act("updater_install"), (InJson{{"ok", {{"version", "0.3.0"}}}}));

  ASSERT_TRUE(installer_ran());
  EXPECT_EQ(read_file(dir_.path() + "/installed.deb"), kPackage);
  std::string args = read_file(dir_.path() + "/args");
  EXPECT_TRUE(args.starts_with("install /")) << args;
  EXPECT_TRUE(args.find("/ledgora_0.3.0_") != std::string::npos) << args;
  // The package's private folder is gone once the installer has finished.
  std::string file = args.substr(8, args.find('\n') - 8);
  EXPECT_FALSE(fs::exists(fs::path(file).parent_path()));

  // Started first, Finished last with the whole size.
  std::vector<std::string> frames;
  std::string frame;
  while (events->next(0ms, &frame) == Subscriber::Next::Frame) frames.push_back(frame);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_NE(frames.front().find("\"event\":\"Started\""), std::string::npos) << frames.front();
  EXPECT_NE(frames.back().find("\"event\":\"Finished\""), std::string::npos) << frames.back();
  EXPECT_NE(frames.back().find("\"downloaded\":" + std::to_string(kPackage.size())), std::string::npos);
  EXPECT_EQ(frames.front().rfind("event: updater://download\n", 0), 0u) << frames.front();
}

TEST_F(UpdaterTest, RefusesEachBadPackageBeforeTheInstallerSeesIt) {
  testing::MinisignSigner other;
  struct Case {
    const char* name;
    std::string signature;
    std::string url_path;
    std::string error;
  };
  const Case cases[] = {
      {"signature of other bytes", signer_.sign_base64(kPackage + "!"), "/downloads/ledgora_0.3.0_amd64.deb",
       "crypto error: the update's signature does not match the package"},
      {"signed with another key", other.sign_base64(kPackage), "/downloads/ledgora_0.3.0_amd64.deb",
       "crypto error: the update was signed with a different key (key id " +
           crypto::minisign_key_id_text(other.key_id) + ", expected " + crypto::minisign_key_id_text(signer_.key_id) +
           ")"},
      {"unsigned", "", "/downloads/ledgora_0.3.0_amd64.deb", "crypto error: the update has no signature"},
      {"missing package", signer_.sign_base64(kPackage), "/downloads/gone.deb",
       "network error: the update could not be downloaded: the server answered 404 Not Found"},
  };
  for (const Case& c : cases) {
    offer(c.signature, c.url_path);
    EXPECT_EQ(act("updater_install"), (InJson{{"err", c.error}})) << c.name;
    EXPECT_FALSE(installer_ran()) << c.name;
  }
}

TEST_F(UpdaterTest, AFailingInstallerIsReportedNotTakenForSuccess) {
  write_file(installer_, "#!/bin/sh\necho 'E: Unable to acquire the dpkg frontend lock' >&2\nexit 100\n");
  ::chmod(installer_.c_str(), 0700);
  EXPECT_EQ(act("updater_install"),
            (InJson{{"err", "io error: the update was not installed: it ended with exit code 100 (E: Unable to "
                            "acquire the dpkg frontend lock)"}}));
  set_pref("updater.installer", InJson::array({dir_.path() + "/no-such-installer", "{file}"}).dump());
  InJson missing = act("updater_install");
  EXPECT_TRUE(missing["err"].get<std::string>().starts_with("io error: the installer " + dir_.path() +
                                                            "/no-such-installer could not start"))
      << missing;
}

TEST_F(UpdaterTest, NothingNewerMeansNoUpdate) {
  offer(signer_.sign_base64(kPackage), "/downloads/ledgora_0.3.0_amd64.deb", "0.2.0");
  EXPECT_EQ(act("updater_check"), (InJson{{"ok", nullptr}}));
  EXPECT_EQ(act("updater_install"), (InJson{{"ok", nullptr}}));
  fs::remove(folder_ + "/update.json");
  EXPECT_EQ(act("updater_check"), (InJson{{"ok", nullptr}}));
  EXPECT_FALSE(installer_ran());
}

TEST_F(UpdaterTest, AnInstallerWithoutThePlaceholderGetsThePackageLast) {
  set_pref("updater.installer", InJson::array({installer_, "install"}).dump());
  EXPECT_EQ(act("updater_install"), (InJson{{"ok", {{"version", "0.3.0"}}}}));
  EXPECT_EQ(read_file(dir_.path() + "/installed.deb"), kPackage);
}

// An endpoint that offers an older or the same version, even correctly
// signed, is not taken for an update: a replayed old release stays out.
TEST_F(UpdaterTest, AnOfferNotNewerThanTheRunningVersionIsIgnored) {
  httplib::SSLServer replay(cert_->cert_file.c_str(), cert_->key_file.c_str());
  ASSERT_TRUE(replay.is_valid());
  std::mutex mu;
  std::string version;  // guarded by mu
  auto offer_version = [&](const char* v) {
    std::lock_guard<std::mutex> lock(mu);
    version = v;
  };
  replay.Get(R"(/api/.*)", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    res.set_content(InJson{{"version", version}, {"url", portal_ + "/downloads/ledgora_0.3.0_amd64.deb"},
                           {"signature", signer_.sign_base64(kPackage)}}
                        .dump(),
                    "application/json");
  });
  int port = replay.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { replay.listen_after_bind(); });
  set_pref("updater.portal_url", "https://127.0.0.1:" + std::to_string(port));
  for (const char* old : {"0.1.11", "0.2.0", "v0.2.0-hotfix"}) {
    offer_version(old);
    EXPECT_EQ(act("updater_check"), (InJson{{"ok", nullptr}})) << old;
    EXPECT_EQ(act("updater_install"), (InJson{{"ok", nullptr}})) << old;
  }
  offer_version("0.2.1");
  EXPECT_EQ(act("updater_check")["ok"]["version"], "0.2.1");
  replay.stop();
  serving.join();
  EXPECT_FALSE(installer_ran());
}

TEST_F(UpdaterTest, OnlyHttpsWithACertificateItTrustsIsSpoken) {
  set_pref("updater.portal_url", "http://127.0.0.1:1/");
  EXPECT_EQ(act("updater_check"), (InJson{{"err", "network error: the update endpoint must be an https address: "
                                                  "http://127.0.0.1:1/api/desktop/updater/linux/" +
                                                      load_updater_settings().value().arch + "/0.2.0"}}));
  EXPECT_EQ(act("updater_manifest"),
            (InJson{{"err", "network error: the update manifest must be an https address: "
                            "http://127.0.0.1:1/downloads/latest.json"}}));
  // A package address on plain http, even from a trusted endpoint.
  set_pref("updater.portal_url", portal_);
  offer(signer_.sign_base64(kPackage));
  write_file(folder_ + "/update.json",
             InJson{{"version", "0.3.0"}, {"url", "http://127.0.0.1:1/p.deb"}, {"signature", "x"}}.dump());
  EXPECT_EQ(act("updater_install"),
            (InJson{{"err", "network error: the update package must be an https address: http://127.0.0.1:1/p.deb"}}));
  // The throw-away certificate is not one the system trusts.
  ASSERT_TRUE(app_pref_delete("updater.ca_file").ok());
  InJson untrusted = act("updater_check");
  ASSERT_TRUE(untrusted.contains("err")) << untrusted;
  EXPECT_TRUE(untrusted["err"].get<std::string>().starts_with("network error: error sending request for url")) << untrusted;
  EXPECT_FALSE(installer_ran());
}

TEST_F(UpdaterTest, ManifestAddressIsUsedOnlyWhenHttpsOnThePortalsHost) {
  const std::string port = portal_.substr(portal_.rfind(':') + 1);
  struct Case {
    const char* name;
    InJson manifest;
    InJson answer;
  };
  const std::string page = kDownloadPage;
  const std::string good = portal_ + "/downloads/ledgora_0.3.0_amd64.deb";
  const Case cases[] = {
      {"https on the portal", {{"version", "0.3.0"}, {"deb", {{"url", good}}}},
       {{"version", "0.3.0"}, {"url", good}}},
      {"windows entry when no deb", {{"version", "0.3.0"}, {"nsis", {{"url", good}}}, {"msi", {{"url", "x"}}}},
       {{"version", "0.3.0"}, {"url", good}}},
      {"plain http", {{"version", "0.3.0"}, {"deb", {{"url", "http://127.0.0.1:" + port + "/x.deb"}}}},
       {{"version", "0.3.0"}, {"url", page}}},
      {"another host", {{"version", "0.3.0"}, {"deb", {{"url", "https://downloads.example.com/x.deb"}}}},
       {{"version", "0.3.0"}, {"url", page}}},
      {"portal name as user info", {{"version", "0.3.0"}, {"deb", {{"url", "https://127.0.0.1:" + port + "@evil.example/x"}}}},
       {{"version", "0.3.0"}, {"url", page}}},
      {"another port", {{"version", "0.3.0"}, {"deb", {{"url", "https://127.0.0.1:1/x.deb"}}}},
       {{"version", "0.3.0"}, {"url", page}}},
      {"not an address", {{"version", "0.3.0"}, {"deb", {{"url", "javascript:alert(1)"}}}},
       {{"version", "0.3.0"}, {"url", page}}},
      {"no installer named", {{"version", "v0.3"}}, {{"version", "v0.3"}, {"url", page}}},
      {"not newer", {{"version", "0.2.0-rc1"}, {"deb", {{"url", good}}}}, nullptr},
      {"no version", {{"deb", {{"url", good}}}}, nullptr},
  };
  for (const Case& c : cases) {
    write_file(folder_ + "/downloads/latest.json", c.manifest.dump());
    EXPECT_EQ(act("updater_manifest"), (InJson{{"ok", c.answer}})) << c.name;
  }
  write_file(folder_ + "/downloads/latest.json", "{not json");
  EXPECT_EQ(act("updater_manifest"), (InJson{{"ok", nullptr}}));
  fs::remove(folder_ + "/downloads/latest.json");
  EXPECT_EQ(act("updater_manifest"), (InJson{{"ok", nullptr}}));
}

}  // namespace
}  // namespace ledgora::shell
