// build_einvoice_payload (only reads; nothing is filed anywhere) and
// send_einvoice_email (one POST to the maker's portal, which sends the mail).
#include "commands/printing/einvoice.h"

#include <charconv>
#include <chrono>

#include "base/text.h"
#include "commands/billing/billing_commands.h"
#include "commands/company/account.h"
#include "commands/company/company_commands.h"
#include "commands/printing/page_text.h"
#include "commands/printing/print_data.h"
#include "commands/printing/printing_commands.h"
#include "net/http_client.h"
#include "net/url.h"

namespace ledgora::commands {

namespace {

OutJson amount(double value) { return Codec<double>::encode(value); }

// The whole text as a signed 64-bit decimal; 0 for anything else.
int64_t pin_number(const std::optional<std::string>& pincode) {
  if (!pincode) return 0;
  std::string_view text = *pincode;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  // Parsed with its sign so that the smallest value fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(text);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return 0;
  return value;
}

std::string failure_message(const net::Response& reply) {
  const std::string text = reply.text();
  InJson parsed = parse_json_or_discarded(text);
  if (!parsed.is_discarded() && parsed.is_object()) {
    auto it = parsed.find("error");
    if (it != parsed.end() && it->is_string()) return it->get<std::string>();
  }
  if (!text.empty()) return text;
  return "send failed (" + reply.status_text() + ")";
}

}  // namespace

OutJson build_einvoice_json(const Invoice& invoice, const BusinessProfile& shop, const std::optional<Party>& party) {
  OutJson items = OutJson::array();
  int64_t position = 1;
  for (const InvoiceLine& line : invoice.lines) {
    OutJson item = OutJson::object();
    item["AssAmt"] = amount(line.taxable_amount);
    item["CgstAmt"] = amount(line.cgst);
    item["Discount"] = amount(line.discount_amount);
    item["GstRt"] = amount(line.gst_rate);
    item["HsnCd"] = line.hsn_sac.value_or("");
    item["IgstAmt"] = amount(line.igst);
    item["PrdDesc"] = line.item_name;
    item["Qty"] = amount(line.quantity);
    item["SgstAmt"] = amount(line.sgst);
    item["SlNo"] = std::to_string(position++);
    item["TotAmt"] = amount(line.taxable_amount + line.discount_amount);
    item["TotItemVal"] = amount(line.line_total);
    item["Unit"] = line.unit.value_or("NOS");
    item["UnitPrice"] = amount(line.price);
    items.push_back(std::move(item));
  }

  OutJson tran = OutJson::object();
  tran["IgstOnIntra"] = "N";
  tran["RegRev"] = "N";
  tran["SupTyp"] = invoice.is_inter_state ? "INTER" : "INTRA";
  tran["TaxSch"] = "GST";

  OutJson doc = OutJson::object();
  doc["Dt"] = invoice.invoice_date;
  doc["No"] = invoice.invoice_number;
  doc["Typ"] = "INV";

  OutJson seller = OutJson::object();
  seller["Addr1"] = shop.address.value_or("");
  seller["Gstin"] = shop.gstin.value_or("");
  seller["LglNm"] = shop.legal_name.value_or(shop.name);
  seller["Loc"] = shop.city.value_or("");
  seller["Pin"] = pin_number(shop.pincode);
  seller["Stcd"] = shop.state_code.value_or("");
  seller["TrdNm"] = shop.name;

  // The address on one line; the PIN read from it when it holds one.
  std::string address;
  if (party && party->billing_address) {
    for (char c : trim_unicode(*party->billing_address)) {
      if (c == '\r') continue;
      address += c == '\n' ? std::string(", ") : std::string(1, c);
    }
  }
  const std::optional<std::string> pin = pin_in_address(address);
  const std::string buyer_state =
      buyer_state_code(party ? party->state_code : std::nullopt, invoice.party_gstin);
  OutJson buyer = OutJson::object();
  buyer["Addr1"] = address;
  buyer["Gstin"] = invoice.party_gstin.value_or("URP");
  buyer["LglNm"] = invoice.party_name.value_or("");
  buyer["Loc"] = "";
  buyer["Pin"] = pin ? pin_number(*pin) : 0;
  // The place of supply: the buyer's State across States, the shop's within.
  buyer["Pos"] = invoice.is_inter_state ? buyer_state : shop.state_code.value_or("");
  buyer["Stcd"] = buyer_state;

  OutJson values = OutJson::object();
  values["AssVal"] = amount(invoice.taxable_amount);
  values["CgstVal"] = amount(invoice.cgst);
  values["Discount"] = amount(invoice.discount_amount);
  values["IgstVal"] = amount(invoice.igst);
  values["SgstVal"] = amount(invoice.sgst);
  values["TotInvVal"] = amount(invoice.grand_total);

  OutJson payload = OutJson::object();
  payload["version"] = "1.1";
  payload["tran_dtls"] = std::move(tran);
  payload["doc_dtls"] = std::move(doc);
  payload["seller_dtls"] = std::move(seller);
  payload["buyer_dtls"] = std::move(buyer);
  payload["item_list"] = std::move(items);
  payload["val_dtls"] = std::move(values);
  return payload;
}

Result<OutJson> build_einvoice_payload(DbState& state, std::string invoice_id) {
  const Invoice invoice = LG_TRY(get_invoice(state, invoice_id));
  if (invoice.doc_type != "sale") return AppError::invalid("e-invoice only for sale invoices");
  const BusinessProfile shop = LG_TRY(get_business_profile(state));
  const std::optional<Party> party = LG_TRY(load_invoice_party(state, invoice));
  return build_einvoice_json(invoice, shop, party);
}

bool is_valid_email(std::string_view text) {
  const std::string email = trim_unicode(text);
  if (email.empty() || email.size() > 254) return false;
  if (email.find(' ') != std::string::npos) return false;
  const size_t at = email.find('@');
  if (at == std::string::npos || at == 0) return false;
  const std::string_view domain = std::string_view(email).substr(at + 1);
  if (domain.find('.') == std::string_view::npos) return false;
  if (domain.front() == '.') return false;
  return email.back() != '.';
}

Result<void> send_einvoice_email(SendEinvoiceEmailInput input) {
  const std::string to = trim_unicode(input.to_email);
  if (!is_valid_email(to)) return AppError::invalid("Enter a valid recipient email");
  const std::string from = trim_unicode(input.from_email);
  if (!is_valid_email(from)) return AppError::invalid("Add a valid business email in Settings before sending");
  const std::string subject = trim_unicode(input.subject);
  if (subject.empty()) return AppError::invalid("subject is required");

  auto account = LG_TRY(load_signed_in_account());
  if (!account || account->token.empty()) {
    return AppError::account("sign in with your Ledgora account before sending e-mail");
  }

  OutJson body = OutJson::object();
  body["from_email"] = from;
  body["from_name"] = trim_unicode(input.from_name);
  body["html_body"] = input.html_body.value_or("");
  body["subject"] = subject;
  body["text_body"] = input.text_body;
  body["to_email"] = to;

  const net::HttpClient client = LG_TRY(net::HttpClient::with_timeout(std::chrono::seconds(60)));
  const net::Response reply = LG_TRY(client.send(net::Request::post(net::join_api_url(input.api_base_url, "/api/einvoice/send"))
                                                     .bearer(account->token)
                                                     .json(body)));
  if (reply.is_success()) return {};
  return AppError::network(failure_message(reply));
}

}  // namespace ledgora::commands
