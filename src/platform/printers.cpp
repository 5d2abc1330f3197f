/*
 * Turns two lpstat runs into one sorted list of printers. The first run's output names the
 * destinations, and an empty answer ends the work there. The second run's output is read line by
 * line into states, alerts, device URIs and the default, and the two are then joined by name.
 * Parsing and sorting work on their arguments alone; the one value shared between threads is the
 * program name, which a mutex guards.
 */
#include "platform/printers.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "base/ascii.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/process.h"

namespace ledgora::platform {
namespace {

// Applies to each run on its own, so a listing with its two runs may take about 20 seconds.
constexpr std::chrono::milliseconds kLpstatTimeout{10000};
constexpr const char* kListFailed = "could not list printers: ";

std::mutex program_mu;
std::string program_override;  // guarded by program_mu

// Returns a copy made under the lock, so the caller can go on using it while another thread sets a
// new name.
std::string lpstat_program() {
  std::lock_guard<std::mutex> lock(program_mu);
  return program_override.empty() ? std::string("lpstat") : program_override;
}

// The views point into text, which must outlive them. "a\r\n\nb\n" gives "a", "" and "b": blank
// lines are kept, but a final newline adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(i, end - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    i = end + 1;
  }
  return out;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    // Blanks at the end of the text leave end equal to i; without this test they would add an
    // empty word.
    if (end > i) out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

// What the detail listing says of one destination.
struct Details {
  std::optional<std::string> state;  // "Idle", "Printing", "Stopped"
  bool offline = false;
  std::optional<std::string> device;
};

struct DetailListing {
  std::map<std::string, Details> printers;
  std::vector<std::string> order;  // printers in the order listed
  std::optional<std::string> default_name;
};

// A printer's block is an unindented "printer NAME ..." line with the indented lines under it;
// current holds NAME while a block is open and is empty otherwise. Device and default lines stand
// alone and are known by their opening words. A line that fits none of these is passed over.
DetailListing read_details(std::string_view text) {
  DetailListing out;
  std::string current;
  for (std::string_view line : lines_of(text)) {
    // Judged on the raw line, because trimming takes the indent away.
    const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    const std::string trimmed = trim_unicode(line);
    if (!indented && trimmed.starts_with("printer ")) {
      auto words = words_of(trimmed);
      if (words.size() < 2) continue;
      current = std::string(words[1]);
      // Has to come before the operator[] below, which inserts the name and would make the count 1
      // for a new printer too.
      if (!out.printers.count(current)) out.order.push_back(current);
      Details& d = out.printers[current];
      // When none of the phrases is found the state is left as it was, null for a new entry, and
      // make_printer falls back to "Available".
      if (trimmed.find(" now printing ") != std::string::npos) d.state = "Printing";
      else if (trimmed.find(" disabled since ") != std::string::npos) d.state = "Stopped";
      else if (trimmed.find(" is idle.") != std::string::npos ||
               trimmed.find(" is holding new jobs.") != std::string::npos) d.state = "Idle";
      continue;
    }
    if (indented && !current.empty() && trimmed.starts_with("Alerts:")) {
      // 7 is the length of "Alerts:". The reasons are matched by prefix, so "offline-report"
      // counts as offline too.
      for (std::string_view reason : words_of(std::string_view(trimmed).substr(7))) {
        if (reason.starts_with("offline")) out.printers[current].offline = true;
      }
      continue;
    }
    // Other indented lines leave current alone, so an Alerts line further down still finds its
    // printer. Any unindented line that gets past here, even an empty one, closes the block.
    if (indented) continue;
    current.clear();
    static constexpr std::string_view kDefault = "system default destination: ";
    static constexpr std::string_view kDevice = "device for ";
    if (trimmed.starts_with(kDefault)) {
      std::string name = trim_unicode(std::string_view(trimmed).substr(kDefault.size()));
      if (!name.empty()) out.default_name = name;
    } else if (trimmed.starts_with(kDevice)) {
      std::string_view rest = std::string_view(trimmed).substr(kDevice.size());
      size_t colon = rest.find(": ");
      if (colon == std::string_view::npos || colon == 0) continue;
      std::string name(rest.substr(0, colon));
      if (!out.printers.count(name)) out.order.push_back(name);
      out.printers[name].device = device_uri_without_credentials(trim_unicode(rest.substr(colon + 2)));
    }
  }
  return out;
}

SystemPrinter make_printer(const std::string& name, const DetailListing& listing) {
  SystemPrinter p;
  p.name = name;
  const Details* d = nullptr;
  auto found = listing.printers.find(name);
  // A name such as "Office/draft" without an entry of its own takes the details of "Office".
  // Without a slash this repeats the same lookup and finds nothing again.
  if (found == listing.printers.end()) found = listing.printers.find(name.substr(0, name.find('/')));
  if (found != listing.printers.end()) d = &found->second;
  p.status = d && d->state ? *d->state : "Available";
  // Comes after the state so that it wins: a printer that is idle and offline is shown as
  // "Offline".
  if (d && d->offline) {
    p.status = "Offline";
    p.is_offline = true;
  }
  if (d) p.port_name = d->device;
  p.is_default = listing.default_name && *listing.default_name == name;
  p.is_virtual = is_virtual_printer_name(name);
  return p;
}

}  // namespace

bool is_virtual_printer_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (const char* marker : {"pdf", "onenote", "xps", "fax", "microsoft print to"}) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

std::string device_uri_without_credentials(std::string_view uri) {
  size_t scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return std::string(uri);
  size_t host_start = scheme_end + 3;
  size_t authority_end = uri.find_first_of("/?#", host_start);
  if (authority_end == std::string_view::npos) authority_end = uri.size();
  size_t at = uri.substr(host_start, authority_end - host_start).rfind('@');
  if (at == std::string_view::npos) return std::string(uri);
  return std::string(uri.substr(0, host_start)) + std::string(uri.substr(host_start + at + 1));
}

void sort_system_printers(std::vector<SystemPrinter>& printers) {
  std::vector<std::pair<std::string, SystemPrinter>> keyed;
  keyed.reserve(printers.size());
  // The lower-cased key is made once per printer rather than in each comparison. The std::move
  // here is only a cast; the name is read before emplace_back moves the printer.
  for (SystemPrinter& p : printers) keyed.emplace_back(to_lower_unicode(p.name), std::move(p));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const SystemPrinter& x = a.second;
    const SystemPrinter& y = b.second;
    // A later flag counts only when the earlier ones are equal, so a default printer that is
    // offline still precedes an online one that is not the default.
    if (x.is_default != y.is_default) return x.is_default;
    if (x.is_offline != y.is_offline) return !x.is_offline;
    if (x.is_virtual != y.is_virtual) return !x.is_virtual;
    return a.first < b.first;
  });
  printers.clear();
  for (auto& [key, p] : keyed) printers.push_back(std::move(p));
}

std::vector<SystemPrinter> parse_lpstat(std::string_view destinations, std::string_view details) {
  const DetailListing listing = read_details(details);
  std::vector<std::string> names;
  // Keeps the first of equal names and drops empty ones, so blank lines add nothing, and printers
  // found only in the details follow the destinations.
  auto add = [&names](std::string name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (std::string_view line : lines_of(destinations)) add(trim_unicode(line));
  for (const std::string& name : listing.order) add(name);
  std::vector<SystemPrinter> out;
  for (const std::string& name : names) out.push_back(make_printer(name, listing));
  sort_system_printers(out);
  return out;
}

Result<std::vector<SystemPrinter>> list_cups_printers() {
  ProcessOptions options;
  options.timeout = kLpstatTimeout;
  options.env = {{"LC_ALL", "C"}, {"LANG", "C"}};  // lpstat's texts are parsed
  // Read once, so both runs use the same program even if the override changes between them.
  const std::string program = lpstat_program();
  // Puts the program in front as argv[0] and turns a failed start or a time-out into an error. A
  // non-zero exit is passed through for the caller to judge.
  auto run = [&](std::vector<std::string> args) -> Result<ProcessResult> {
    args.insert(args.begin(), program);
    auto ran = run_process(args, options);
    if (!ran.ok()) return AppError::io(kListFailed + ran.error().message);
    if (ran->timed_out) {
      return AppError::io(std::string(kListFailed) + "lpstat did not finish within " +
                          std::to_string(kLpstatTimeout.count() / 1000) + " seconds");
    }
    return ran;
  };
  ProcessResult names = LG_TRY(run({"-e"}));
  if (!names.succeeded()) return AppError::io(kListFailed + trim_unicode(utf8_lossy(names.err)));
  const std::string destinations = utf8_lossy(names.out);
  if (trim_unicode(destinations).empty()) return std::vector<SystemPrinter>();
  // A destination without a queue yet (a printer found on the network) makes
  // lpstat -p fail for it; what it printed of the others still counts.
  ProcessResult details = LG_TRY(run({"-l", "-p", "-d", "-v"}));
  return parse_lpstat(destinations, utf8_lossy(details.out));
}

void set_lpstat_program_for_tests(std::string program) {
  std::lock_guard<std::mutex> lock(program_mu);
  program_override = std::move(program);
}

}  // namespace ledgora::platform
