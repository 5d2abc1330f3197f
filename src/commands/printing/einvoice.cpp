// build_einvoice_payload (only reads; nothing is filed anywhere) and
// send_einvoice_email (one POST to the maker's portal, which sends the mail).
#include "commands/printing/einvoice.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/text.h"
#include "commands/billing/billing_commands.h"
#include "commands/company/account.h"
#include "commands/company/company_commands.h"
#include "domain/money.h"
#include "commands/printing/line_shares.h"
#include "commands/printing/page_text.h"
#include "commands/printing/print_data.h"
#include "commands/printing/printing_commands.h"
#include "net/http_client.h"
#include "net/url.h"

namespace ledgora::commands {

namespace {

// The most characters of "Addr1" and "Addr2" each.
constexpr size_t kAddressChars = 100;

// Money, rates, quantities and unit prices of the payload pass through this one codec, so they are
// written alike.
OutJson amount(double value) { return Codec<double>::encode(value); }

// The whole text as a signed 64-bit decimal; 0 for anything else.
int64_t pin_number(const std::optional<std::string>& pincode) {
  if (!pincode) return 0;
  // The text is not trimmed: "395003" gives 395003, but "395 003" or a leading blank gives 0.
  std::string_view text = *pincode;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // A lone sign has no digits left at this point.
  if (text.empty()) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  // Parsed with its sign so that the smallest value fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(text);
  int64_t value = 0;
  // from_chars takes a minus but no plus, which is why the sign was stripped and only the minus
  // put back. A number too large for 64 bits sets ec and gives 0.
  auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return 0;
  return value;
}

// Picks the most telling text: the "error" string of a JSON object, else the raw body, else the
// HTTP status when the body is empty.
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

// The shop's unit as a UQC code of the e-invoice schema; "OTH" for a unit
// the schema has no code for.
std::string uqc_unit(const std::optional<std::string>& unit) {
  // Only a missing unit becomes "NOS"; a blank one matches no entry below and ends as "OTH".
  if (!unit) return "NOS";
  // The left side must be upper case, because the key is raised to upper case before the
  // comparison; a lower-case entry would never match.
  static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
      {"BAG", "BAG"},    {"BAGS", "BAG"},   {"BKT", "BUC"},   {"BUCKET", "BUC"}, {"BUC", "BUC"},   {"BDL", "BDL"},
      {"BUNDLE", "BDL"}, {"BOX", "BOX"},    {"BOXES", "BOX"}, {"BTL", "BTL"},    {"BOTTLE", "BTL"}, {"BUN", "BUN"},
      {"CAN", "CAN"},    {"CTN", "CTN"},    {"CARTON", "CTN"}, {"CM", "CMS"},    {"CMS", "CMS"},   {"CBM", "CBM"},
      {"CCM", "CCM"},    {"DOZ", "DOZ"},    {"DOZEN", "DOZ"}, {"DRM", "DRM"},    {"DRUM", "DRM"},  {"G", "GMS"},
      {"GM", "GMS"},     {"GMS", "GMS"},    {"GRAM", "GMS"},  {"GRAMS", "GMS"},  {"GGK", "GGK"},   {"GRS", "GRS"},
      {"KG", "KGS"},     {"KGS", "KGS"},    {"KILO", "KGS"},  {"KL", "KLR"},     {"KLR", "KLR"},   {"KM", "KME"},
      {"KME", "KME"},    {"L", "LTR"},      {"LTR", "LTR"},   {"LITRE", "LTR"},  {"LITER", "LTR"}, {"M", "MTR"},
      {"MTR", "MTR"},    {"METRE", "MTR"},  {"METER", "MTR"}, {"ML", "MLT"},     {"MLT", "MLT"},   {"MT", "TON"},
      {"TON", "TON"},    {"TONNE", "TON"},  {"NOS", "NOS"},   {"NO", "NOS"},     {"PAC", "PAC"},   {"PACK", "PAC"},
      {"PKT", "PAC"},    {"PCS", "PCS"},    {"PC", "PCS"},    {"PIECE", "PCS"},  {"PRS", "PRS"},   {"PAIR", "PRS"},
      {"QTL", "QTL"},    {"ROL", "ROL"},    {"ROLL", "ROL"},  {"SET", "SET"},    {"SQF", "SQF"},   {"SQFT", "SQF"},
      {"SQM", "SQM"},    {"SQY", "SQY"},    {"TBS", "TBS"},   {"TABLET", "TBS"}, {"TGM", "TGM"},   {"THD", "THD"},
      {"TUB", "TUB"},    {"UGS", "UGS"},    {"UNT", "UNT"},   {"UNIT", "UNT"},   {"YDS", "YDS"},   {"YD", "YDS"},
  };
  // For example " kg. " is trimmed and raised to "KG.", loses its full stop and is found as "KGS".
  std::string key = ascii_upper(trim_unicode(*unit));
  if (key.size() > 1 && key.back() == '.') key.pop_back();
  for (const auto& [from, to] : kCodes) {
    if (key == from) return std::string(to);
  }
  return "OTH";
}

// A SAC code (chapter 99) is a service.
bool is_service(const std::optional<std::string>& hsn_sac) {
  return hsn_sac && trim_unicode(*hsn_sac).starts_with("99");
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so a two-byte letter
// counts once.
size_t code_points(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The longest head of `text` of at most `limit` code points, cut after a
// comma or a blank when there is one past the first half.
size_t head_cut(std::string_view text, size_t limit) {
  // The limit counts code points, but the result is a byte offset. Each round steps over one lead
  // byte with its continuation bytes, so the cut never splits a character.
  size_t bytes = 0, points = 0;
  while (bytes < text.size() && points < limit) {
    ++bytes;
    while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) ++bytes;
    ++points;
  }
  // The whole text fits, so no separator is looked for.
  if (bytes == text.size()) return bytes;
  // Walks back from the limit, and the separator found stays in the head. With a limit of 10, "MG
  // Road, Surat West" is cut after 9 bytes, giving "MG Road, "; trimming it is left to the caller.
  for (size_t at = bytes; at > bytes / 2; --at) {
    if (text[at - 1] == ' ' || text[at - 1] == ',') return at;
  }
  return bytes;
}

// Blanks and commas go from both ends, a dash only from the back: "Surat-", left over once a PIN
// is removed, becomes "Surat".
std::string trim_separators(std::string_view text) {
  std::string out = trim_unicode(text);
  while (!out.empty() && (out.front() == ',' || out.front() == ' ')) out.erase(0, 1);
  while (!out.empty() && (out.back() == ',' || out.back() == ' ' || out.back() == '-')) out.pop_back();
  return out;
}

// The address on one line, as "Addr1" of at most 100 characters and the
// rest, up to 100 more, as "Addr2" (given only when there is a rest).
void put_address(OutJson& details, std::string_view address) {
  const std::string line = trim_unicode(address);
  const size_t first = head_cut(line, kAddressChars);
  // Set even for an empty address, then as empty text.
  details["Addr1"] = trim_separators(line.substr(0, first));
  const std::string rest = trim_separators(std::string_view(line).substr(first));
  // Whatever lies beyond the second cut is dropped.
  if (!rest.empty()) details["Addr2"] = rest.substr(0, head_cut(rest, kAddressChars));
}

// The place of an address: its last part, without the PIN.
std::string place_in_address(std::string_view address) {
  // Example: "12 MG Road, Surat 395003" splits into two parts; the last one loses its number and
  // gives "Surat".
  std::vector<std::string> parts;
  std::string part;
  for (char c : address) {
    if (c == ',' || c == '\n') {
      parts.push_back(part);
      part.clear();
    } else if (c != '\r') {
      part += c;
    }
  }
  parts.push_back(part);
  // Goes from the last part to the first and takes the first usable one, so a last part holding
  // only a PIN is passed over.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    std::string words;
    std::istringstream in(*it);
    for (std::string w; in >> w;) {
      // Drops words made of digits and dashes only, such as "395003", "395-003" or a single "-";
      // "12B" stays.
      const bool digits = std::all_of(w.begin(), w.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
      if (digits) continue;
      if (!words.empty()) words += ' ';
      words += w;
    }
    words = trim_separators(words);
    // The minimum of three and the maximum of 50 both count code points, so names in other scripts
    // are measured like Latin ones.
    if (code_points(words) >= 3) return words.substr(0, head_cut(words, 50));
  }
  return "";
}

// The address of a party on one line.
std::string one_line(const std::optional<std::string>& address) {
  std::string out;
  if (!address) return out;
  for (char c : trim_unicode(*address)) {
    // Dropping the carriage return makes a Windows line end give one ", " like a plain newline.
    if (c == '\r') continue;
    out += c == '\n' ? std::string(", ") : std::string(1, c);
  }
  return out;
}

}  // namespace

std::string uqc_unit_code(const std::optional<std::string>& unit) { return uqc_unit(unit); }

Result<OutJson> build_einvoice_json(const Invoice& invoice, const BusinessProfile& shop,
                                    const std::optional<Party>& party) {
  if (trim_unicode(invoice.party_gstin.value_or("")).empty()) {
    return AppError::invalid(
        "e-invoice only for a buyer with a GSTIN: a bill to an unregistered buyer is not e-invoiced");
  }
  // Each line after its share of the bill discount, so that the items add up
  // to the value details.
  const std::vector<LineShare> shares = line_shares(invoice);
  OutJson items = OutJson::array();
  for (size_t i = 0; i < invoice.lines.size(); ++i) {
    const InvoiceLine& line = invoice.lines[i];
    // Read by the line's index, so line_shares must answer one entry for each line, in the order
    // of the lines.
    const LineShare& share = shares[i];
    // The value before any discount, without tax: the price times the
    // quantity, or for a price that includes tax the line's value before
    // tax and before its discount.
    const int64_t taxable_before = money::to_paise(line.taxable_amount).value_or(0);
    const int64_t line_discount = money::to_paise(line.discount_amount).value_or(0);
    const double gross = line.price * line.quantity;
    // If the product cannot be turned into paise, this falls back to the line's own sum. The test
    // below then sees no gap and treats the price as one without tax.
    const int64_t gross_paise = money::to_paise(gross).value_or(taxable_before + line_discount);
    // Detects a price that includes tax by the gap it leaves. At 18 %, a price of 118 with a
    // taxable value of 100 leaves 1800 paise; a price of 100 leaves none. One paisa is allowed for
    // rounding.
    const bool included = line.gst_rate > 0 && std::llabs(gross_paise - line_discount - taxable_before) > 1;
    int64_t total = taxable_before + line_discount;
    double unit_price = line.price;
    if (included) {
      // Takes the tax out of price times quantity: 3 pieces at 118 make 354, which at 18 % gives
      // 300.
      total = money::to_paise(gross * 100 / (100 + line.gst_rate)).value_or(total);
      // Derived from the rounded total and kept to three decimals: 100.00 over 3 pieces gives
      // 33.333. A zero quantity gives 0 instead of a division by zero.
      unit_price = line.quantity != 0 ? std::round(money::from_paise(total) / line.quantity * 1000) / 1000 : 0;
    }
    // Covers the line's own discount and its share of the bill discount together. A total of 10000
    // paise with a taxable share of 9300 gives 700, so total less discount is exactly the
    // assessable value.
    const int64_t discount = total - share.taxable;
    OutJson item = OutJson::object();
    item["AssAmt"] = amount(money::from_paise(share.taxable));
    item["CgstAmt"] = amount(money::from_paise(share.cgst));
    item["Discount"] = amount(money::from_paise(discount));
    item["GstRt"] = amount(line.gst_rate);
    item["HsnCd"] = line.hsn_sac.value_or("");
    item["IgstAmt"] = amount(money::from_paise(share.igst));
    item["IsServc"] = is_service(line.hsn_sac) ? "Y" : "N";
    item["PrdDesc"] = line.item_name;
    item["Qty"] = amount(line.quantity);
    item["SgstAmt"] = amount(money::from_paise(share.sgst));
    item["SlNo"] = std::to_string(i + 1);
    item["TotAmt"] = amount(money::from_paise(total));
    // Added up in whole paise and converted once, so no floating-point error builds up.
    item["TotItemVal"] = amount(money::from_paise(share.taxable + share.cgst + share.sgst + share.igst));
    item["Unit"] = uqc_unit(line.unit);
    item["UnitPrice"] = amount(unit_price);
    items.push_back(std::move(item));
  }

  OutJson tran = OutJson::object();
  // Fixed answers: no payload built here declares IGST within a State or reverse charge.
  tran["IgstOnIntra"] = "N";
  tran["RegRev"] = "N";
  tran["SupTyp"] = invoice.is_inter_state ? "INTER" : "INTRA";
  tran["TaxSch"] = "GST";

  OutJson doc = OutJson::object();
  doc["Dt"] = invoice.invoice_date;
  doc["No"] = invoice.invoice_number;
  doc["Typ"] = "INV";

  OutJson seller = OutJson::object();
  const std::string shop_address = shop.address.value_or("");
  put_address(seller, one_line(shop.address));
  seller["Gstin"] = shop.gstin.value_or("");
  seller["LglNm"] = shop.legal_name.value_or(shop.name);
  const std::string city = trim_unicode(shop.city.value_or(""));
  // The city of the profile wins. The fallback gets the address with its line breaks, which
  // place_in_address splits at by itself.
  seller["Loc"] = city.empty() ? place_in_address(shop_address) : city;
  seller["Pin"] = pin_number(shop.pincode);
  seller["Stcd"] = shop.state_code.value_or("");
  seller["TrdNm"] = shop.name;

  // The address on one line; the PIN and the place read from it.
  const std::string address = one_line(party ? party->billing_address : std::nullopt);
  // Without a party the address is empty, and the buyer's address, place and PIN are built from
  // that empty text.
  const std::optional<std::string> pin = pin_in_address(address);
  const std::string buyer_state =
      buyer_state_code(party ? party->state_code : std::nullopt, invoice.party_gstin);
  OutJson buyer = OutJson::object();
  put_address(buyer, address);
  // The check at the top refused a missing GSTIN, so the optional holds a value; this must stay
  // behind that check.
  buyer["Gstin"] = *invoice.party_gstin;
  buyer["LglNm"] = invoice.party_name.value_or("");
  buyer["Loc"] = place_in_address(party && party->billing_address ? *party->billing_address : std::string());
  buyer["Pin"] = pin ? pin_number(*pin) : 0;
  // The place of supply: the buyer's State across States, the shop's within.
  buyer["Pos"] = invoice.is_inter_state ? buyer_state : shop.state_code.value_or("");
  buyer["Stcd"] = buyer_state;

  // The bill discount lowers the taxable value, so it travels in the items;
  // ValDtls.Discount is a discount taken off after tax, which a bill here
  // never has.
  OutJson values = OutJson::object();
  // Taken from the invoice as stored, not summed from the items; the two agree only as far as
  // line_shares spreads the bill discount to match.
  values["AssVal"] = amount(invoice.taxable_amount);
  values["CgstVal"] = amount(invoice.cgst);
  values["Discount"] = amount(0);
  values["IgstVal"] = amount(invoice.igst);
  values["RndOffAmt"] = amount(invoice.round_off);
  values["SgstVal"] = amount(invoice.sgst);
  values["TotInvVal"] = amount(invoice.grand_total);

  OutJson payload = OutJson::object();
  payload["version"] = "1.1";
  // The parts are moved into the payload and must not be used after this.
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
  // Checked here because build_einvoice_json does not look at the type; a direct caller of that
  // function has to check it.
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
  // front() needs a non-empty domain, which the search for a dot just above has ensured; keep this
  // order.
  if (domain.front() == '.') return false;
  return email.back() != '.';
}

// Checks both addresses and the subject before it loads the account, and the account before it
// opens a connection, so bad input never reaches the network.
Result<void> send_einvoice_email(SendEinvoiceEmailInput input) {
  const std::string to = trim_unicode(input.to_email);
  if (!is_valid_email(to)) return AppError::invalid("Enter a valid recipient email");
  const std::string from = trim_unicode(input.from_email);
  if (!is_valid_email(from)) return AppError::invalid("Add a valid business email in Settings before sending");
  const std::string subject = trim_unicode(input.subject);
  if (subject.empty()) return AppError::invalid("subject is required");

  auto account = LG_TRY(load_signed_in_account());
  // An account without a token is treated as not signed in, since the token authorises the
  // request.
  if (!account || account->token.empty()) {
    return AppError::account("sign in with your Ledgora account before sending e-mail");
  }

  OutJson body = OutJson::object();
  body["from_email"] = from;
  body["from_name"] = trim_unicode(input.from_name);
  // A missing HTML body is sent as empty text, so the field is present in every request.
  body["html_body"] = input.html_body.value_or("");
  body["subject"] = subject;
  body["text_body"] = input.text_body;
  body["to_email"] = to;

  const net::HttpClient client = LG_TRY(net::HttpClient::with_timeout(std::chrono::seconds(60)));
  const net::Response reply = LG_TRY(client.send(net::Request::post(net::join_api_url(input.api_base_url, "/api/einvoice/send"))
                                                     .bearer(account->token)
                                                     .json(body)));
  // A failed transfer has already left through LG_TRY; from here on there is a reply, and any
  // status other than success becomes a network error.
  if (reply.is_success()) return {};
  return AppError::network(failure_message(reply));
}

}  // namespace ledgora::commands
