// The updater: asks the maker's portal for a signed update, downloads the
// package, checks its minisign signature with the configured public key and
// hands the checked .deb to the system's package installer. Beside it, the
// unsigned path: the maker's manifest "/downloads/latest.json", whose
// download address is used only when it is https on the portal's own host.
//
// Every address is https; a plain http endpoint is refused before anything
// is sent. A package whose signature does not verify is never written where
// the installer could see it.
//
// Settings (installation preferences, read at each call; defaults built in):
//   updater.portal_url  the portal (endpoint, manifest and allowed host)
//   updater.pubkey      the minisign public key (base64 of the key file)
//   updater.installer   a JSON list: the installer's argument vector, where
//                       "{file}" stands for the package (appended when absent)
//   updater.ca_file     a PEM file trusted in place of the system's
//                       certificates (for a test's own certificate)
//
// Thread-safety: an Updater is immutable; its calls may run on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ledgora::shell {

inline constexpr const char* kDefaultUpdatePortal = "https://portal.ledgora.in";
inline constexpr const char* kUpdateEndpointPath = "/api/desktop/updater/{{target}}/{{arch}}/{{current_version}}";
inline constexpr const char* kUpdateManifestPath = "/downloads/latest.json";
// Where a user can always fetch the installer by hand.
inline constexpr const char* kDownloadPage = "https://portal.ledgora.in/download";

struct UpdaterSettings {
  std::string portal_url = kDefaultUpdatePortal;
  std::string public_key;
  std::vector<std::string> installer;
  std::optional<std::string> ca_file;
  std::string current_version;
  std::string target = "linux";
  std::string arch;
  std::chrono::milliseconds check_timeout{20000};
  std::chrono::milliseconds download_timeout{30 * 60 * 1000};
  std::chrono::milliseconds install_timeout{15 * 60 * 1000};
};

// The built-in settings, then the preferences above over them.
Result<UpdaterSettings> load_updater_settings();

// A signed update the endpoint offers.
struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;        // the package
  std::string signature;  // minisign signature (file text or its base64)
};

// What the manifest offers when no signed update is.
struct ManifestOffer {
  std::string version;
  std::string url;  // checked: https on the portal's host, else kDownloadPage
};

// The download's progress: Started (total 0 when unknown), then Progress
// with the bytes so far, then Finished once the package is in.
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished } kind;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
};
using DownloadListener = std::function<void(const DownloadEvent&)>;

// The address libcurl is handed for a check: the endpoint with its fields
// filled in.
std::string update_endpoint_url(const UpdaterSettings& s);

class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : s_(std::move(settings)) {}

  // None when the endpoint offers nothing newer than the running version.
  Result<std::optional<UpdateOffer>> check() const;
  // Downloads the offer's package, checks its signature and runs the
  // installer on it. Fails with the reason; nothing is installed then.
  Result<void> install(const UpdateOffer& offer, const DownloadListener& listener) const;
  // None when the manifest is missing, unreadable or not newer.
  Result<std::optional<ManifestOffer>> read_manifest() const;

  const UpdaterSettings& settings() const { return s_; }

 private:
  UpdaterSettings s_;
};

}  // namespace ledgora::shell
