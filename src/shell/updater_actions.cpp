/*
 * Turns an action name into calls on an Updater and the outcome into a JSON answer. Each run loads
 * the settings anew and builds its own Updater from them. The three known actions share a shape:
 * an error becomes a failure answer, an empty offer becomes null, and an offer becomes an object.
 * Installing also uses a process-wide flag and sends progress through the hub while the call runs.
 */
#include "shell/updater_actions.h"

#include <atomic>

#include "app/events.h"
#include "shell/updater.h"

namespace ledgora::shell {
namespace {

std::atomic<bool> g_installing{false};

dispatch::Answer answer(const OutJson& value) { return dispatch::Answer::success(to_json_text(value)); }
dispatch::Answer failure(const AppError& e) { return dispatch::Answer::failure(e.display()); }

const char* kind_name(DownloadEvent::Kind k) {
  switch (k) {
    case DownloadEvent::Kind::Started: return "Started";
    case DownloadEvent::Kind::Progress: return "Progress";
    case DownloadEvent::Kind::Finished: return "Finished";
  }
  return "Progress";
}

}  // namespace

bool is_updater_action(const std::string& action) {
  return action == "updater_check" || action == "updater_install" || action == "updater_manifest";
}

dispatch::Answer run_updater_action(const std::string& action, EventHub& hub) {
  auto settings = load_updater_settings();
  if (!settings.ok()) return failure(settings.error());
  const Updater updater(std::move(settings).value());

  if (action == "updater_manifest") {
    auto offer = updater.read_manifest();
    if (!offer.ok()) return failure(offer.error());
    if (!offer.value()) return answer(nullptr);
    OutJson v = OutJson::object();
    v["version"] = offer.value()->version;
    v["url"] = offer.value()->url;
    return answer(v);
  }

  if (action == "updater_check") {
    auto offer = updater.check();
    if (!offer.ok()) return failure(offer.error());
    if (!offer.value()) return answer(nullptr);
    OutJson v = OutJson::object();
    v["version"] = offer.value()->version;
    v["currentVersion"] = updater.settings().current_version;
    v["notes"] = offer.value()->notes;
    v["date"] = offer.value()->pub_date;
    return answer(v);
  }

  if (action == "updater_install") {
    // exchange sets the flag and hands back its old value in one step, so of two calls at once one
    // gets false and goes on, the other gets true. The refused call returns before reset exists
    // and so leaves the flag set.
    if (g_installing.exchange(true)) return dispatch::Answer::failure("an update is already being installed");
    // Clears the flag on every way out below, exceptions included.
    struct Reset {
      ~Reset() { g_installing = false; }
    } reset;
    // The offer is fetched here because the caller sends nothing but the action's name.
    auto offer = updater.check();
    if (!offer.ok()) return failure(offer.error());
    if (!offer.value()) return answer(nullptr);
    auto installed = updater.install(*offer.value(), [&hub](const DownloadEvent& e) {
      OutJson p = OutJson::object();
      p["event"] = kind_name(e.kind);
      p["downloaded"] = e.downloaded;
      p["contentLength"] = e.total;
      hub.publish(events::kUpdaterDownload, to_json_text(p));
    });
    if (!installed.ok()) return failure(installed.error());
    OutJson v = OutJson::object();
    v["version"] = offer.value()->version;
    return answer(v);
  }
  return dispatch::Answer::failure("unknown shell action `" + action + "`");
}

}  // namespace ledgora::shell
