// E-invoice e-mail: a shop asks the portal to send a mail under its account.
// The stand-in records the message in its store and answers 202; nothing is
// sent anywhere.
#include "portal/portal_routes.h"

namespace ledgora::portal {
namespace {

Result<Reply> send_einvoice_mail(RouteContext& ctx, const net::HttpRequest& req) {
  std::string owner = LG_TRY(require_account(ctx, req));
  InJson body = LG_TRY(read_object(req));
  EinvoiceMail mail;
  mail.to_email = LG_TRY(required_text(body, "to_email"));
  mail.from_email = LG_TRY(required_text(body, "from_email"));
  mail.from_name = LG_TRY(optional_text(body, "from_name")).value_or("");
  mail.subject = LG_TRY(required_text(body, "subject"));
  mail.text_body = LG_TRY(required_text(body, "text_body"));
  mail.html_body = LG_TRY(optional_text(body, "html_body")).value_or("");
  if (mail.to_email.find('@') == std::string::npos) return refuse(422, "to_email is not an e-mail address");
  LG_TRY(ctx.store.record_einvoice_mail(owner, mail));
  return Reply{202, InJson{{"ok", true}}};
}

}  // namespace

void install_einvoice_routes(net::HttpRouter& http, RouteContext& ctx) {
  http.add("POST", "/api/einvoice/send",
           serve([&ctx](const net::HttpRequest& req) { return send_einvoice_mail(ctx, req); }));
}

}  // namespace ledgora::portal
