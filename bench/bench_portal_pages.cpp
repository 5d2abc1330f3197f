// A 100,000-row catch-up on the portal stand-in's store: a PC pulls the
// shop page by page from the start. Prints the time of a page at the start
// and at the end of the catch-up: a page costs what it returns, so the two
// are alike (a page that read every row after its cursor cost the square of
// the shop over the whole catch-up).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "portal/portal_store.h"

namespace {

using namespace ledgora;
using portal::PortalStore;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
constexpr int kPage = 500;
constexpr int kSampled = 20;  // pages at each end

// The median of count pages from `from`: one page held up by the machine
// does not move it.
double median(const std::vector<double>& v, size_t from, size_t count) {
  std::vector<double> part(v.begin() + static_cast<std::ptrdiff_t>(from),
                           v.begin() + static_cast<std::ptrdiff_t>(from + count));
  std::sort(part.begin(), part.end());
  return part.empty() ? 0 : part[part.size() / 2];
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "ledgora-portal-pages-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  auto store = PortalStore::open(dir + "/portal.db");
  if (!store.ok()) {
    std::fprintf(stderr, "open: %s\n", store.error().message.c_str());
    return 1;
  }
  const std::string org = "busy-shop";
  // The shop as its PCs pushed it: parties in pushes of 1,000, with a few
  // settings (an unpaged table) in the first. (A page with unpaged rows
  // sent ahead of its cursor also writes them down, which costs a commit's
  // sync: the settings are passed within the first pages, so that the
  // pages timed at each end read alike.)
  for (int at = 0; at < kRows; at += 1000) {
    InJson parties = InJson::array();
    for (int i = at; i < at + 1000; ++i) {
      parties.push_back({{"id", "p" + std::to_string(i)},
                         {"name", "Party " + std::to_string(i)},
                         {"party_type", "customer"},
                         {"phone", "98" + std::to_string(i)},
                         {"updated_at", "2026-12-01T10:00:00.000Z"}});
    }
    InJson changes{{"parties", parties}};
    if (at == 0) {
      changes["settings"] = InJson::array();
      for (int k = 0; k < 5; ++k) changes["settings"].push_back({{"key", "note_" + std::to_string(k)}, {"value", "x"}});
    }
    if (auto stored = (*store)->store_sync_changes(org, changes, std::string("maker")); !stored.ok()) {
      std::fprintf(stderr, "store: %s\n", stored.error().message.c_str());
      return 1;
    }
  }

  // Opened again, as after a restart: the pushes' log is in the file, so
  // the pages are timed on the store alone.
  store.value().reset();
  store = PortalStore::open(dir + "/portal.db");
  if (!store.ok()) return 1;

  std::vector<double> ms;
  int64_t after = 0, rows = 0;
  for (;;) {
    const auto start = Clock::now();
    auto page = (*store)->sync_page(org, after, kPage, std::string("new-pc"));
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!page.ok()) {
      std::fprintf(stderr, "page: %s\n", page.error().message.c_str());
      return 1;
    }
    if (page->rows == 0 || page->cursor == after) break;
    ms.push_back(took);
    rows += page->rows;
    after = page->cursor;
  }
  if (ms.size() < 2 * kSampled) {
    std::fprintf(stderr, "only %zu pages\n", ms.size());
    return 1;
  }
  // The first page also counts the catch-up's size (once per catch-up):
  // told apart.
  const double first = median(ms, 1, kSampled), last = median(ms, ms.size() - kSampled, kSampled);
  std::printf("a %d-row catch-up in %zu pages of %d: %lld rows sent; the first page, which counts the catch-up, %.2f ms\n",
              kRows, ms.size(), kPage, static_cast<long long>(rows), ms[0]);
  std::printf("a page at the start %.2f ms, at the end %.2f ms (median of %d each): start/end %.2f (target: at most 1.5)\n",
              first, last, kSampled, last > 0 ? first / last : 0.0);
  std::filesystem::remove_all(dir);
  return 0;
}
