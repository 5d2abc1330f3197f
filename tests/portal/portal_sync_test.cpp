// The portal's sync store: rows per shop in order of arrival, the later
// stamp kept, pages that bring the rows they refer to, the reset, and the
// LAN key handed to the shop's PCs.
#include <map>

#include "base/clock.h"
#include "app/version.h"
#include "portal/portal_fixture.h"
#include "records/db.h"

namespace ledgora::portal {
namespace {

InJson party(const std::string& id, const std::string& name, const std::string& stamp) {
  return {{"id", id}, {"name", name}, {"party_type", "customer"}, {"created_at", stamp}, {"updated_at", stamp}};
}

class PortalSync : public PortalFixture {
 protected:
  void SetUp() override {
    start();
    token_ = sign_in("owner@shop.in");
    ASSERT_EQ(register_org(token_, "shop-1", "Asha Stores"), 201);
  }
  int push(const InJson& changes, const std::string& org = "shop-1") {
    return post("/api/sync/push", {{"release", kVersion}, {"organization_id", org}, {"changes", changes}}, token_).status;
  }
  int push_as(const std::string& peer, const InJson& changes) {
    return post("/api/sync/push", {{"release", kVersion}, {"organization_id", "shop-1"}, {"peer", peer}, {"changes", changes}}, token_).status;
  }
  InJson pull_as(const std::string& peer, const std::string& since, int limit = 500) {
    auto r = post("/api/sync/pull",
                  {{"release", kVersion}, {"organization_id", "shop-1"}, {"since", since}, {"limit", limit}, {"peer", peer}}, token_);
    EXPECT_EQ(r.status, 200) << r.body;
    return body_of(r);
  }
  InJson pull(const std::string& since, int limit = 500, const std::string& org = "shop-1") {
    auto r = post("/api/sync/pull", {{"release", kVersion}, {"organization_id", org}, {"since", since}, {"limit", limit}}, token_);
    EXPECT_EQ(r.status, 200) << r.body;
    return body_of(r);
  }
  std::string token_;
};

TEST_F(PortalSync, ARowPushedLateWithAnOldStampIsStillPulled) {
  ASSERT_EQ(push({{"parties", {party("p1", "One", "2024-05-02T00:00:00Z")}}}), 200);
  InJson first = pull("1970-01-01T00:00:00.000Z");
  EXPECT_EQ(first["changes"]["parties"].size(), 1u);
  EXPECT_EQ(first["live_sync_epoch"], 1);
  // Another PC's row, written earlier but pushed now, comes after the cursor.
  ASSERT_EQ(push({{"parties", {party("p0", "Zero", "2024-05-01T00:00:00Z")}}}), 200);
  InJson second = pull(first["cursor"]);
  ASSERT_EQ(second["changes"]["parties"].size(), 1u);
  EXPECT_EQ(second["changes"]["parties"][0]["id"], "p0");
  EXPECT_EQ(pull(second["cursor"])["changes"], InJson::object());
  EXPECT_EQ(pull(second["cursor"])["cursor"], second["cursor"]);
}

// The later stamp is kept; the PC that pushed an older version gets the
// newer one with its next pull; an equal row is not sent again.
TEST_F(PortalSync, TheLaterStampIsKeptAndAnEqualRowIsNotSentAgain) {
  ASSERT_EQ(push({{"parties", {party("p1", "Newer", "2024-05-03T00:00:00Z")}}}), 200);
  InJson page = pull("0");
  ASSERT_EQ(push({{"parties", {party("p1", "Older", "2024-05-01T00:00:00Z")}}}), 200);
  InJson back = pull(page["cursor"]);
  ASSERT_EQ(back["changes"]["parties"].size(), 1u);
  EXPECT_EQ(back["changes"]["parties"][0]["name"], "Newer");
  ASSERT_EQ(push({{"parties", {party("p1", "Newer", "2024-05-03T00:00:00Z")}}}), 200);
  EXPECT_EQ(pull(back["cursor"])["changes"], InJson::object());
  EXPECT_EQ(pull("0")["changes"]["parties"][0]["name"], "Newer");
}

TEST_F(PortalSync, APageBringsTheRowsItRefersTo) {
  // The party is stored first, then changed after its invoice: the invoice's
  // page must still carry it.
  ASSERT_EQ(push({{"parties", {party("p1", "Ravi", "2024-05-01T00:00:00Z")}}}), 200);
  ASSERT_EQ(push({{"invoices", {{{"id", "i1"}, {"party_id", "p1"}, {"updated_at", "2024-05-02T00:00:00Z"}}}}}), 200);
  ASSERT_EQ(push({{"parties", {party("p1", "Ravi K", "2024-05-03T00:00:00Z")}}}), 200);
  InJson page = pull("0", 1);
  ASSERT_EQ(page["changes"]["invoices"].size(), 1u) << page.dump();
  ASSERT_EQ(page["changes"]["parties"].size(), 1u) << page.dump();
  InJson rest = pull(page["cursor"], 1);
  EXPECT_EQ(rest["changes"]["parties"][0]["name"], "Ravi K");
  // Unpaged tables come whole with every page.
  ASSERT_EQ(push({{"item_units", {{{"id", "u1"}, {"name", "Box"}, {"updated_at", "2024-05-04T00:00:00Z"}}}}}), 200);
  EXPECT_EQ(pull("0", 1)["changes"]["item_units"].size(), 1u);
}

// A PC that names itself is sent every row once over all the pages of a
// catch-up (unpaged rows and rows a page refers to included), and none of
// the rows it pushed itself.
TEST_F(PortalSync, ANamedPcGetsEachRowOnceAndNoneOfItsOwn) {
  InJson parties = InJson::array(), invoices = InJson::array();
  for (int i = 0; i < 10; ++i) parties.push_back(party("p" + std::to_string(i), "P", "2024-05-01T00:00:00Z"));
  ASSERT_EQ(push_as("counter", {{"parties", parties}}), 200);
  ASSERT_EQ(push_as("counter", {{"item_units", {{{"id", "u1"}, {"name", "Box"}, {"updated_at", "2024-05-01T00:00:00Z"}},
                                                {{"id", "u2"}, {"name", "Bag"}, {"updated_at", "2024-05-01T00:00:00Z"}}}}}),
            200);
  for (int i = 0; i < 40; ++i) {
    invoices.push_back({{"id", "i" + std::to_string(i)}, {"party_id", "p" + std::to_string(i % 10)},
                        {"updated_at", "2024-05-02T00:00:" + std::to_string(10 + i) + "Z"}});
  }
  ASSERT_EQ(push_as("counter", {{"invoices", invoices}}), 200);
  // Changed after the invoices: every early page refers to them, stored far ahead.
  ASSERT_EQ(push_as("counter", {{"parties", {party("p3", "P3 new", "2024-05-03T00:00:00Z"),
                                             party("p7", "P7 new", "2024-05-03T00:00:00Z")}}}),
            200);
  ASSERT_EQ(push_as("counter", {{"item_units", {{{"id", "u3"}, {"name", "Tin"}, {"updated_at", "2024-05-04T00:00:00Z"}}}}}),
            200);

  std::map<std::string, int> got;
  std::string since = "1970-01-01T00:00:00.000Z";
  int pages = 0;
  for (;; ++pages) {
    ASSERT_LT(pages, 100);
    InJson page = pull_as("home", since, 4);
    int64_t rows = 0;
    for (const auto& [table, list] : page["changes"].items()) {
      for (const InJson& row : list) ++got[table + "/" + row["id"].get<std::string>()];
      rows += static_cast<int64_t>(list.size());
    }
    // The first page says how big the whole catch-up is; the others say nothing.
    if (pages == 0) {
      EXPECT_EQ(rows + page["remaining"].get<int64_t>(), 10 + 3 + 40) << page.dump();
    } else {
      EXPECT_FALSE(page.contains("remaining")) << page.dump();
    }
    if (page["cursor"] == since) break;
    since = page["cursor"];
  }
  EXPECT_GE(pages, 10);
  EXPECT_EQ(got.size(), 10u + 3u + 40u);
  for (const auto& [row, times] : got) EXPECT_EQ(times, 1) << row;
  EXPECT_EQ(got.count("parties/p3"), 1u);

  // The PC that pushed them all is sent none back, whatever its cursor.
  InJson own = pull_as("counter", "0");
  EXPECT_EQ(own["changes"], InJson::object()) << own.dump();
  // What another PC sends meanwhile reaches it, and only that.
  ASSERT_EQ(push_as("home", {{"parties", {party("h1", "From home", "2024-05-05T00:00:00Z")}}}), 200);
  InJson next = pull_as("counter", own["cursor"]);
  ASSERT_EQ(next["changes"].size(), 1u) << next.dump();
  EXPECT_EQ(next["changes"]["parties"][0]["id"], "h1");
  // A PC that starts over (another cursor) is sent everything again.
  InJson again = pull_as("home", "0", 4);
  EXPECT_EQ(again["changes"]["item_units"].size(), 3u);
  // An unnamed pull is as before: every unpaged row with every page.
  EXPECT_EQ(pull(again["cursor"], 4)["changes"]["item_units"].size(), 3u) << again.dump();
}

// Long rows (an offline week of long bills) come in pages that stop before
// the portal's bound of text (8 MiB; 64 KiB here), each with at least one
// row, and every row comes once.
class PortalSyncSmallPages : public PortalSync {
 protected:
  void SetUp() override {
    page_bytes_ = 64 * 1024;
    PortalSync::SetUp();
  }
};

TEST_F(PortalSyncSmallPages, APageOfLongRowsStopsBeforeItsSizeBound) {
  const std::string notes(6900, 'x');
  for (int i = 0; i < 12; ++i) {
    InJson row = party("p" + std::to_string(i), "P", "2024-05-01T00:00:" + std::to_string(10 + i) + "Z");
    row["notes"] = notes;
    ASSERT_EQ(push_as("counter", {{"parties", {row}}}), 200);
  }
  std::map<std::string, int> got;
  std::string since = "1970-01-01T00:00:00.000Z";
  std::vector<size_t> sizes;
  for (int pages = 0;; ++pages) {
    ASSERT_LT(pages, 20);
    InJson page = pull_as("home", since);
    size_t rows = 0;
    if (page["changes"].contains("parties")) {
      for (const InJson& row : page["changes"]["parties"]) ++got[row["id"].get<std::string>()];
      rows = page["changes"]["parties"].size();
    }
    if (page["cursor"] == since) break;
    sizes.push_back(rows);
    since = page["cursor"];
  }
  // 9 rows of 6,900 characters and their JSON fit in 64 KiB; the tenth would not.
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], 9u);
  EXPECT_EQ(sizes[1], 3u);
  EXPECT_EQ(got.size(), 12u);
  for (const auto& [row, times] : got) EXPECT_EQ(times, 1) << row;
}

// What the portal keeps of the rows it sent ahead to each PC is bounded: a
// PC that has not pulled for 30 days, one of more than the 100 latest PCs
// of the shop, and one past 10,000 rows has its record forgotten (a row may
// then come again, which the PC takes as once).
TEST_F(PortalSync, WhatWasSentAheadIsKeptWithinBounds) {
  InJson parties = InJson::array();
  for (int i = 0; i < 10; ++i) parties.push_back(party("p" + std::to_string(i), "P", "2024-05-01T00:00:00Z"));
  ASSERT_EQ(push_as("counter", {{"parties", parties}}), 200);
  InJson units = InJson::array();
  for (int i = 0; i < 3; ++i) units.push_back({{"id", "u" + std::to_string(i)}, {"name", "U"}, {"updated_at", "2024-05-01T00:00:00Z"}});
  ASSERT_EQ(push_as("counter", {{"item_units", units}}), 200);
  auto store = db::Connection::open(db_path(), {.create = false});
  ASSERT_TRUE(store.ok());
  auto count = [&](const char* sql, const std::string& peer) {
    return db::query_one_row(*store, sql, {peer}, db::i64_0).value_or(-1);
  };
  auto ahead_of = [&](const std::string& peer) {
    return count("SELECT COUNT(*) FROM sync_sent_ahead WHERE peer = ?1", peer);
  };
  auto day = std::chrono::hours(24);
  const TimePoint start = std::chrono::system_clock::now();
  struct Reset {
    ~Reset() { set_clock_for_tests({}); }
  } reset;

  set_clock_for_tests([start] { return start; });
  // A page of 4 parties sends the 3 units ahead of its cursor.
  pull_as("old-pc", "0", 4);
  EXPECT_EQ(ahead_of("old-pc"), 3);
  set_clock_for_tests([start, day] { return start + 29 * day; });
  pull_as("pc-0", "0", 4);
  EXPECT_EQ(ahead_of("old-pc"), 3);  // 29 days: kept
  set_clock_for_tests([start, day] { return start + 31 * day; });
  pull_as("pc-1", "0", 4);
  EXPECT_EQ(ahead_of("old-pc"), 0);  // 31 days without a pull: forgotten
  EXPECT_EQ(ahead_of("pc-1"), 3);

  // More than 100 PCs: the least recent go.
  for (int i = 2; i <= 101; ++i) {
    const auto at = start + 31 * day + std::chrono::seconds(i);
    set_clock_for_tests([at] { return at; });
    pull_as("pc-" + std::to_string(i), "0", 4);
  }
  EXPECT_EQ(ahead_of("pc-1"), 0);
  EXPECT_EQ(ahead_of("pc-101"), 3);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT peer) FROM sync_sent_ahead WHERE ?1 = ?1", ""), 100);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_pullers WHERE ?1 = ?1", ""), 100);

  // Past 10,000 rows for one PC: its record goes, and the next page sends
  // the rows again.
  InJson many = InJson::array();
  for (int i = 0; i < 10001; ++i) many.push_back({{"id", "m" + std::to_string(i)}, {"name", "M"}, {"updated_at", "2024-05-02T00:00:00Z"}});
  ASSERT_EQ(push_as("counter", {{"item_units", many}}), 200);
  InJson first = pull_as("big-pc", "0", 4);
  EXPECT_EQ(first["changes"]["item_units"].size(), 10004u);
  EXPECT_EQ(ahead_of("big-pc"), 0);
  InJson second = pull_as("big-pc", first["cursor"], 4);
  EXPECT_EQ(second["changes"]["item_units"].size(), 10004u);
}

TEST_F(PortalSync, AnotherAccountsShopAndBadBodiesAreRefused) {
  std::string other = sign_in("else@shop.in");
  EXPECT_EQ(post("/api/sync/push", {{"release", kVersion}, {"organization_id", "shop-1"}, {"changes", InJson::object()}}, other).status, 404);
  EXPECT_EQ(post("/api/sync/pull", {{"release", kVersion}, {"organization_id", "shop-1"}}, other).status, 404);
  EXPECT_EQ(post("/api/sync/pull", {{"release", kVersion}, {"organization_id", "shop-1"}}).status, 401);
  EXPECT_EQ(post("/api/sync/push", {{"release", kVersion}, {"organization_id", "shop-1"}, {"changes", 3}}, token_).status, 400);
  EXPECT_EQ(post("/api/sync/push", {{"release", kVersion}, {"changes", InJson::object()}}, token_).status, 400);
}

TEST_F(PortalSync, AResetEmptiesTheCloudCopyAndRaisesTheEpoch) {
  ASSERT_EQ(push({{"parties", {party("p1", "One", "2024-05-02T00:00:00Z")}}}), 200);
  auto reset = post("/api/sync/reset", {{"organization_id", "shop-1"}}, token_);
  ASSERT_EQ(reset.status, 200);
  InJson page = pull("0");
  EXPECT_EQ(page["changes"], InJson::object());
  EXPECT_EQ(page["live_sync_epoch"], 2);
}

TEST_F(PortalSync, TheServerPcsLanKeyReachesShopUsersAndTheOwnersShopList) {
  const std::string key(64, 'e');
  auto r = post("/api/shop-users/server-ip", {{"lan_ip", "192.168.1.20"}, {"lan_key", key}}, token_);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(post("/api/shop-users/server-ip", {{"lan_ip", "192.168.1.20"}, {"lan_key", "short"}}, token_).status, 400);
  EXPECT_EQ(post("/api/shop-users/server-ip",
                 {{"lan_ip", "192.168.1.20"}, {"lan_key", key}, {"organization_id", "nope"}}, token_)
                .status,
            404);
  auto list = body_of(get("/api/organizations", token_));
  EXPECT_EQ(list["organizations"][0]["lan_key"], key);
  ASSERT_EQ(post("/api/shop-users", {{"id", "u1"}, {"name", "Ravi"}, {"pin", "1234"}}, token_).status, 200);
  auto login = post("/api/shop-users/login", {{"name", "ravi"}, {"pin", "1234"}, {"server_ip", "192.168.1.20"}});
  ASSERT_EQ(login.status, 200) << login.body;
  EXPECT_EQ(body_of(login)["lan_key"], key);
}

TEST_F(PortalSync, EachShopKeepsTheLanKeyRegisteredForIt) {
  ASSERT_EQ(register_org(token_, "shop-2", "Asha Garments"), 201);
  const std::string one(64, '1'), two(64, '2');
  for (const auto& [org, key] : {std::pair{"shop-1", one}, std::pair{"shop-2", two}}) {
    auto r = post("/api/shop-users/server-ip", {{"lan_ip", "192.168.1.20"}, {"lan_key", key}, {"organization_id", org}},
                  token_);
    ASSERT_EQ(r.status, 200) << r.body;
  }
  std::map<std::string, std::string> listed;
  const InJson list = body_of(get("/api/organizations", token_));
  for (const auto& o : list["organizations"]) {
    listed[o["id"].get<std::string>()] = o.value("lan_key", "");
  }
  EXPECT_EQ(listed, (std::map<std::string, std::string>{{"shop-1", one}, {"shop-2", two}}));
}

TEST_F(PortalSync, ARequestNestedTooDeeplyIsRefusedAndThePortalGoesOn) {
  const std::string deep = R"({"organization_id":"shop-1","changes":{"x":)" + std::string(200000, '[') +
                           std::string(200000, ']') + "}}";
  auto r = send(net::Request::post(url("/api/sync/push")).bearer(token_).bytes(deep, "application/json"));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(body_of(r)["error"], "the request body must be a JSON object");
  ASSERT_EQ(push({{"parties", {party("p1", "One", "2024-05-02T00:00:00Z")}}}), 200);
  EXPECT_EQ(pull("0")["changes"]["parties"].size(), 1u);
}

}  // namespace
}  // namespace ledgora::portal
