/*
 * Finds, downloads and installs a newer release. load_updater_settings gathers the settings that
 * the Updater methods read from s_; check asks the update endpoint and returns an offer, which
 * install downloads, verifies against the public key and hands to the installer program.
 * read_manifest is a separate way that yields just a version and an address and installs nothing.
 * A step that fails ends its method with an error, so the order of steps in install matters:
 * nothing is written to disk or run before the signature has been verified.
 */
#include "shell/updater.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/connections.h"
#include "app/version.h"
#include "base/version_compare.h"
#include "crypto/minisign.h"
#include "net/http_client.h"
#include "net/url.h"
#include "platform/process.h"

namespace ledgora::shell {
namespace {

// The key whose secret half signs the releases.
constexpr const char* kReleasePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzFFNEQ5NTg0QkFCODdCOQpSV1M1aDZ0TFdObmt3Ym9weWNteTFKSllRdDEw"
    "MnlJWVlSWnd2ejBoWmhVeXc1QWg4eWNzdWx6Zwo=";

// Returns a view into s, so the text behind it must outlive the result. For " 1.2 \n" the first
// kept index is 1 and the last is 3, which gives a length of 3.
std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The result becomes part of the endpoint address, the platform key and the package's file name,
// so a failed uname still has to give a usable value.
std::string machine_arch() {
  struct utsname u;
  if (uname(&u) != 0) return "x86_64";
  return u.machine;
}

// install puts the package's path in place of "{file}". pkexec asks for administrator rights, and
// -y answers apt-get's question, as nobody can type a reply here.
std::vector<std::string> default_installer() { return {"pkexec", "apt-get", "install", "-y", "{file}"}; }

std::string strip_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a value that itself contains the placeholder
  // is not replaced again and cannot make the loop endless.
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

Result<void> require_https(std::string_view url, std::string_view what) {
  auto origin = net::url_origin(url);
  if (!origin || origin->scheme != "https") {
    // The address goes through redact_url before it enters the error text.
    return AppError::network(std::string(what) + " must be an https address: " + net::redact_url(url));
  }
  return {};
}

// The timeout covers the whole request and differs by use: check_timeout for the small answers,
// download_timeout for the package. Connecting has its own limit of 10 seconds in both cases.
Result<net::HttpClient> client_for(const UpdaterSettings& s, std::chrono::milliseconds timeout) {
  net::ClientOptions o;
  o.total_timeout = timeout;
  o.connect_timeout = std::chrono::milliseconds(10000);
  o.ca_file = s.ca_file;
  o.default_headers.push_back({"User-Agent", "Ledgora/" + s.current_version});
  return net::HttpClient::create(std::move(o));
}

// A missing field and one of another type both read as empty, so callers need to test only for
// empty.
std::string text_field(const InJson& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A version as it may appear in a file name.
std::string file_safe(std::string_view text) {
  // The version comes from the server's answer. Dropping every other character, slashes above all,
  // keeps the file inside its folder: "1.2/../x" becomes "1.2..x".
  std::string out;
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
              c == '~' || c == '-';
    if (ok) out += c;
  }
  return out.empty() ? "update" : out;
}

// A folder only this user can enter, removed with what is in it.
class PrivateDir {
 public:
  static Result<PrivateDir> make() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ledgora-update-XXXXXX";
    // mkdtemp writes the unique name over the X characters in place, so afterwards pattern holds
    // the real path.
    if (!mkdtemp(pattern.data())) return AppError::io("could not make a folder for the update");
    return PrivateDir(pattern);
  }
  // The source's path is cleared, or its destructor would delete the folder the new object now
  // owns.
  PrivateDir(PrivateDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  PrivateDir(const PrivateDir&) = delete;
  ~PrivateDir() {
    // A failed removal is reported in ec and ignored, because a destructor must not throw.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  explicit PrivateDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace

// Defaults come first, then each stored preference that is not blank replaces its default. A
// preference that cannot be read or an unusable installer list fails the whole load instead of
// falling back.
Result<UpdaterSettings> load_updater_settings() {
  UpdaterSettings s;
  s.public_key = kReleasePublicKey;
  s.installer = default_installer();
  s.current_version = kVersion;
  s.arch = machine_arch();
  if (auto v = LG_TRY(app_pref_get("updater.portal_url")); v && !trim(*v).empty()) s.portal_url = std::string(trim(*v));
  if (auto v = LG_TRY(app_pref_get("updater.pubkey")); v && !trim(*v).empty()) s.public_key = *v;
  if (auto v = LG_TRY(app_pref_get("updater.ca_file")); v && !trim(*v).empty()) s.ca_file = *v;
  if (auto v = LG_TRY(app_pref_get("updater.installer")); v && !trim(*v).empty()) {
    // With exceptions off, text that is not JSON parses to a discarded value, which is no array
    // and so ends in the error below.
    InJson list = InJson::parse(*v, nullptr, false);
    bool ok = list.is_array() && !list.empty();
    std::vector<std::string> argv;
    for (const InJson& item : ok ? list : InJson::array()) {
      if (!item.is_string() || item.get<std::string>().empty()) ok = false;
      else argv.push_back(item.get<std::string>());
    }
    if (!ok) return AppError::invalid("updater.installer must be a list of texts (the installer and its arguments)");
    s.installer = std::move(argv);
  }
  // Done after the preference is read, so the default and a stored address are treated alike and
  // both join the endpoint path in the same form.
  s.portal_url = strip_slashes(s.portal_url);
  return s;
}

// Each value is encoded as a path segment before it goes in. The placeholders are replaced in the
// whole address, the portal part included.
std::string update_endpoint_url(const UpdaterSettings& s) {
  std::string url = s.portal_url + kUpdateEndpointPath;
  replace_all(url, "{{target}}", net::url_path_segment(s.target));
  replace_all(url, "{{arch}}", net::url_path_segment(s.arch));
  replace_all(url, "{{current_version}}", net::url_path_segment(s.current_version));
  return url;
}

// An empty optional means there is nothing to install: the server answered 204, lists no package
// for this platform, or offers a version that is not newer. Other unusable answers are errors.
Result<std::optional<UpdateOffer>> Updater::check() const {
  const std::string url = update_endpoint_url(s_);
  LG_TRY(require_https(url, "the update endpoint"));
  auto client = LG_TRY(client_for(s_, s_.check_timeout));
  auto res = LG_TRY(client.send(net::Request::get(url).header("Accept", "application/json")));
  if (res.status == 204) return std::optional<UpdateOffer>();
  if (!res.is_success()) return AppError::network("the update server answered " + res.status_text());
  InJson body = LG_TRY(res.json());
  if (!body.is_object()) return AppError::network("the update server's answer is not an update description");

  UpdateOffer offer;
  offer.version = text_field(body, "version");
  offer.notes = text_field(body, "notes");
  offer.pub_date = text_field(body, "pub_date");
  offer.url = text_field(body, "url");
  offer.signature = text_field(body, "signature");
  auto platforms = body.find("platforms");
  if (platforms != body.end() && platforms->is_object()) {
    // The key joins target and arch, such as "linux-x86_64". Once a platforms object is present,
    // its entry replaces the top-level url and signature even where its own fields are empty.
    auto mine = platforms->find(s_.target + "-" + s_.arch);
    if (mine == platforms->end() || !mine->is_object()) return std::optional<UpdateOffer>();
    offer.url = text_field(*mine, "url");
    offer.signature = text_field(*mine, "signature");
  }
  // The signature is not required at this point; install refuses an offer whose signature is
  // blank.
  if (offer.version.empty() || offer.url.empty()) {
    return AppError::network("the update server's answer has no version or no package address");
  }
  // An older package, even one signed by us, is never offered again.
  if (!version_newer(offer.version, s_.current_version)) return std::optional<UpdateOffer>();
  return std::optional<UpdateOffer>(std::move(offer));
}

Result<void> Updater::install(const UpdateOffer& offer, const DownloadListener& listener) const {
  // The key and the presence of a signature are checked before any request, so a bad setting fails
  // without a download.
  const auto key = LG_TRY(crypto::parse_minisign_public_key(s_.public_key));
  if (trim(offer.signature).empty()) return AppError::crypto("the update has no signature");
  LG_TRY(require_https(offer.url, "the update package"));
  auto client = LG_TRY(client_for(s_, s_.download_timeout));

  bool started = false;
  std::uint64_t last = 0;
  auto notify = [&](DownloadEvent e) {
    if (listener) listener(e);
  };
  net::Request request = net::Request::get(offer.url);
  request.on_progress = [&](std::uint64_t received, std::uint64_t total) {
    // Reports of 0 of 0 are held back until something is known. The calls (0, 1000), (400, 1000),
    // (400, 1000) give Started, one Progress at 400, and nothing for the repeat.
    if (!started && received == 0 && total == 0) return;
    if (!started) {
      started = true;
      notify({DownloadEvent::Kind::Started, 0, total});
    }
    if (received > last) {
      last = received;
      notify({DownloadEvent::Kind::Progress, received, total});
    }
  };
  auto res = LG_TRY(client.send(request));
  if (!res.is_success()) {
    return AppError::network("the update could not be downloaded: the server answered " + res.status_text());
  }
  std::string package = LG_TRY(res.bytes());
  // If no progress was reported, as can happen with an empty package, the listener still gets
  // Started before Finished.
  if (!started) notify({DownloadEvent::Kind::Started, 0, package.size()});
  // Finished means only that the download is complete; verifying and installing follow and can
  // still fail.
  notify({DownloadEvent::Kind::Finished, package.size(), package.size()});

  // Verifies the bytes in memory, the same ones written below. This must stay ahead of the write
  // and the installer run.
  LG_TRY(crypto::verify_minisign(package, offer.signature, key));

  // dir must live until the installer has ended: its destructor removes the folder and the package
  // on each return below.
  auto dir = LG_TRY(PrivateDir::make());
  const std::string file = dir.path() + "/ledgora_" + file_safe(offer.version) + "_" + file_safe(s_.arch) + ".deb";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(package.data(), std::streamsize(package.size()));
    // Closing flushes the buffer, so a full disk may show up only here; the stream is therefore
    // tested after close. The same test catches a file that could not be opened.
    out.close();
    if (!out) return AppError::io("could not write the update to " + file);
  }
  ::chmod(file.c_str(), 0600);

  std::vector<std::string> argv = s_.installer.empty() ? default_installer() : s_.installer;
  bool placed = false;
  for (std::string& arg : argv) {
    // Only an argument that is exactly "{file}" is replaced. In a longer one such as
    // "--package={file}" it stays as it is, and the path is then added as the last argument.
    if (arg == "{file}") {
      arg = file;
      placed = true;
    }
  }
  if (!placed) argv.push_back(file);
  platform::ProcessOptions po;
  po.timeout = s_.install_timeout;
  // Keeps the installer's messages untranslated, as its error output is quoted in the error text
  // below.
  po.env.push_back({"LC_ALL", "C"});
  auto ran = platform::run_process(argv, po);
  if (!ran.ok()) return AppError::io("the installer " + argv.front() + " could not start: " + ran.error().message);
  const platform::ProcessResult& r = ran.value();
  if (!r.succeeded()) {
    // The timeout is tested first, so it is named as the cause even when a signal is recorded too.
    std::string why = r.timed_out ? "it did not finish in time"
                      : r.signal  ? "it was stopped by signal " + std::to_string(r.signal)
                                  : "it ended with exit code " + std::to_string(r.exit_code);
    std::string err(trim(r.err));
    // Keeps the end of the output, where the final error usually stands: of 1000 bytes the first
    // 600 are dropped.
    if (err.size() > 400) err = err.substr(err.size() - 400);
    return AppError::io("the update was not installed: " + why + (err.empty() ? "" : " (" + err + ")"));
  }
  return {};
}

// More lenient than check: an error status or an answer that is not a JSON object counts as no
// offer. An address without https or a failed request is still an error.
Result<std::optional<ManifestOffer>> Updater::read_manifest() const {
  const auto portal = net::url_origin(s_.portal_url);
  // The current time in milliseconds makes the address differ from call to call, so a cache does
  // not answer with an old manifest.
  const std::string url = s_.portal_url + kUpdateManifestPath + "?t=" +
                          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
  LG_TRY(require_https(url, "the update manifest"));
  auto client = LG_TRY(client_for(s_, s_.check_timeout));
  auto res = LG_TRY(client.send(net::Request::get(url).header("Cache-Control", "no-cache")));
  if (!res.is_success()) return std::optional<ManifestOffer>();
  auto body = res.json();
  if (!body.ok() || !body.value().is_object()) return std::optional<ManifestOffer>();
  const InJson& m = body.value();
  ManifestOffer offer;
  offer.version = std::string(trim(text_field(m, "version")));
  if (offer.version.empty() || !version_newer(offer.version, s_.current_version)) return std::optional<ManifestOffer>();
  // The installer for this system first, then the ones the manifest names for Windows.
  std::string address;
  for (const char* entry : {"deb", "nsis", "msi"}) {
    auto it = m.find(entry);
    // An entry without a url is passed over: if deb has none and nsis has one, the address of nsis
    // is taken.
    if (it != m.end() && it->is_object() && !text_field(*it, "url").empty()) {
      address = text_field(*it, "url");
      break;
    }
  }
  auto where = net::url_origin(address);
  // The manifest's address is used only when it is https, carries no user part and has the
  // portal's own host and port. Otherwise the offer points to kDownloadPage, for example when the
  // portal is on port 443 and the address names 8443.
  const bool trusted = where && portal && where->scheme == "https" && !where->has_user && where->host == portal->host &&
                       where->port == portal->port;
  offer.url = trusted ? address : kDownloadPage;
  return std::optional<ManifestOffer>(std::move(offer));
}

}  // namespace ledgora::shell
