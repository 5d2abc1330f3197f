#include "portal/portal_fixture.h"
#include "records/db.h"

namespace ledgora::portal {
namespace {

class PortalEinvoice : public PortalFixture {};

TEST_F(PortalEinvoice, AMailIsRecordedForTheAccountAndNeverSent) {
  start();
  const InJson mail = {{"from_email", "shop@x.in"}, {"from_name", "Shop"}, {"html_body", ""},
                       {"subject", "Invoice INV-1"}, {"text_body", "hello"}, {"to_email", "c@cust.in"}};
  EXPECT_EQ(post("/api/einvoice/send", mail).status, 401);
  EXPECT_EQ(post("/api/einvoice/send", mail, "not-a-token").status, 401);

  const std::string token = sign_in("owner@shop.in");
  auto sent = post("/api/einvoice/send", mail, token);
  EXPECT_EQ(sent.status, 202) << sent.body;

  InJson no_subject = mail;
  no_subject.erase("subject");
  auto refused = post("/api/einvoice/send", no_subject, token);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(body_of(refused), (InJson{{"error", "subject is required"}}));
  InJson bad_to = mail;
  bad_to["to_email"] = "nobody";
  EXPECT_EQ(post("/api/einvoice/send", bad_to, token).status, 422);

  auto conn = db::Connection::open(db_path(), db::OpenOptions{});
  ASSERT_TRUE(conn.ok());
  auto rows = db::query_all_rows(*conn, "SELECT owner_email || '|' || to_email || '|' || subject FROM einvoice_mails",
                                 {}, db::text0);
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows.value(), (std::vector<std::string>{"owner@shop.in|c@cust.in|Invoice INV-1"}));
}

}  // namespace
}  // namespace ledgora::portal
