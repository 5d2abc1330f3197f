// render_invoice_html: the document, the shop, the look and the print count,
// each read under its own hold of the shared connection, then the page.
#include "commands/printing/invoice_page.h"

#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/text.h"
#include "commands/billing/billing_commands.h"
#include "commands/billing/billing_text.h"
#include "commands/company/company_commands.h"
#include "commands/printing/page_text.h"
#include "commands/printing/print_data.h"
#include "commands/printing/printing_commands.h"

namespace ledgora::commands {

namespace {

constexpr std::string_view kMiddleDot = "  \xC2\xB7  ";  // two spaces, U+00B7, two spaces

const char* const kStyleHead[] = {
    "body{font-family:Segoe UI,Arial,sans-serif;margin:0;padding:12px;color:#21201c;background:#fff;overflow:hidden}",
};

std::string style_sheet(std::string_view width, std::string_view mark_size) {
  std::string s;
  s.reserve(2600);
  s += kStyleHead[0];
  s += "\n.wrap{width:";
  s += width;
  s += ";margin:0;box-sizing:border-box;position:relative;overflow:hidden}\n";
  s +=
      ".brand{color:#0d7377;font-weight:700;font-size:24px;line-height:1.2;letter-spacing:0.01em}\n"
      ".logo{margin-bottom:8px}\n"
      ".logo img{max-height:72px;max-width:220px;object-fit:contain}\n"
      ".muted{color:#766f62;font-size:13px}\n"
      ".head{text-align:center;padding-bottom:12px;margin-bottom:14px;border-bottom:2px solid #0d7377}\n"
      ".head .legal{margin-top:2px;color:#4a453d;font-size:13px;font-weight:600}\n"
      ".bizinfo{margin-top:7px;color:#766f62;font-size:12px;line-height:1.7;word-break:break-word}\n"
      ".gstin{color:#4a453d;font-weight:600;letter-spacing:0.03em}\n"
      ".docline{display:flex;flex-wrap:wrap;justify-content:space-between;align-items:baseline;gap:2px 12px}\n"
      ".docnum{font-size:15px;font-weight:700;text-transform:uppercase;letter-spacing:0.02em}\n"
      ".invoice-extra{margin-top:5px;color:#766f62;font-size:12px}\n"
      "table{width:100%;border-collapse:collapse;margin-top:12px;font-size:13px}\n"
      "th,td{border-bottom:1px solid #e7ded0;padding:6px 4px;text-align:left}\n"
      ".num{text-align:right}\n"
      ".tot{margin-top:12px;text-align:right;font-size:13px}\n"
      ".notes{margin-top:14px;padding-top:9px;border-top:1px solid #e7ded0;color:#5f594f;font-size:12px;line-height:1.55}\n"
      ".notes>div+div{margin-top:4px}\n"
      ".invoice-footer{margin-top:16px;padding-top:9px;border-top:1px dashed #cfc5b6;color:#766f62;font-size:12px;text-align:center;line-height:1.5}\n"
      ".accent{color:#e8a838}\n"
      ".thermal .brand{font-size:18px}\n"
      ".thermal .logo{margin-bottom:5px}\n"
      ".thermal .logo img{max-height:44px;max-width:150px}\n"
      ".thermal .head{padding-bottom:8px;margin-bottom:9px}\n"
      ".thermal .bizinfo{font-size:10px;line-height:1.45}\n"
      ".thermal .docline{display:block}\n"
      ".thermal .muted,.thermal .invoice-extra{font-size:10px}\n"
      ".thermal table{font-size:10px;margin-top:8px}\n"
      ".thermal th,.thermal td{padding:4px 2px}\n"
      ".thermal .tot{font-size:11px;margin-top:8px}\n"
      ".thermal .notes,.thermal .invoice-footer{font-size:10px;margin-top:9px}\n"
      ".reprinted{\n"
      "  position:absolute;inset:10% 0;display:flex;align-items:center;justify-content:center;\n"
      "  pointer-events:none;z-index:2;opacity:0.16;transform:rotate(-28deg);\n"
      "  font-size:";
  s += mark_size;
  s +=
      ";font-weight:800;color:#b42318;letter-spacing:0.06em;\n"
      "  text-transform:uppercase;user-select:none;white-space:nowrap;\n"
      "}";
  return s;
}

std::string trimmed(const std::optional<std::string>& text) { return text ? trim_unicode(*text) : std::string(); }

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

std::string head_block(const BusinessProfile& shop, const BillLookConfig& look) {
  std::string head;
  const std::string logo = trimmed(shop.logo_path);
  if (look.show_logo && !logo.empty()) {
    head += "<div class=\"logo\"><img src=\"" + escape_html(logo) + "\" alt=\"\"></div>";
  }
  const std::string name = trim_unicode(shop.name);
  head += "<div class=\"brand\">" + escape_html(name) + "</div>";
  const std::string legal = trimmed(shop.legal_name);
  if (!legal.empty() && ascii_lower(legal) != ascii_lower(name)) {
    head += "<div class=\"legal\">" + escape_html(legal) + "</div>";
  }

  std::vector<std::string> lines;
  std::vector<std::string> address;
  const std::string street = trimmed(shop.address);
  if (!street.empty()) address.push_back(escape_html(street));
  const std::string city = trimmed(shop.city);
  const std::string pin = trimmed(shop.pincode);
  if (!city.empty() && !pin.empty()) address.push_back(escape_html(capitalize_words(city)) + " - " + escape_html(pin));
  else if (!city.empty()) address.push_back(escape_html(capitalize_words(city)));
  else if (!pin.empty()) address.push_back(escape_html(pin));
  const std::string state = trimmed(shop.state_code);
  if (!state.empty()) address.push_back(escape_html(gst_state_name(state).value_or(state)));
  if (!address.empty()) lines.push_back(join(address, ", "));

  if (look.show_contact) {
    std::vector<std::string> contact;
    const std::string phone = trimmed(shop.phone);
    const std::string email = trimmed(shop.email);
    if (!phone.empty()) contact.push_back("Ph: " + escape_html(phone));
    if (!email.empty()) contact.push_back(escape_html(email));
    if (!contact.empty()) lines.push_back(join(contact, kMiddleDot));
  }
  const std::string gstin = trimmed(shop.gstin);
  if (!gstin.empty()) lines.push_back("GSTIN <span class=\"gstin\">" + escape_html(gstin) + "</span>");

  if (!lines.empty()) {
    head += "<div class=\"bizinfo\">";
    for (const std::string& line : lines) head += "<div>" + line + "</div>";
    head += "</div>";
  }
  return head;
}

void append_item_rows(std::string& out, const Invoice& invoice, bool show_hsn) {
  for (const InvoiceLine& line : invoice.lines) {
    out += "<tr><td>";
    out += escape_html(line.item_name);
    if (show_hsn) {
      out += "</td><td>";
      out += line.hsn_sac ? escape_html(*line.hsn_sac) : std::string("\xE2\x80\x94");  // em dash
    }
    out += "</td><td class='num'>";
    out += format_amount_2dp(line.quantity);
    out += "</td><td class='num'>";
    out += format_amount_2dp(line.price);
    out += "</td><td class='num'>";
    out += format_amount_2dp(line.line_total);
    out += "</td></tr>";
  }
}

}  // namespace

std::string build_invoice_page(const Invoice& invoice, const BusinessProfile& shop, const BillLookConfig& look,
                               bool thermal, bool reprinted) {
  const std::string number = escape_html(invoice.invoice_number);

  std::string muted = "Date: " + escape_html(invoice.invoice_date);
  const std::string party = trimmed(invoice.party_name);
  if (!party.empty()) muted += " \xC2\xB7 Party: " + escape_html(party);

  std::vector<std::string> extra_items;
  const std::string party_gstin = trimmed(invoice.party_gstin);
  if (look.show_party_gstin && !party_gstin.empty()) extra_items.push_back("Party GSTIN: " + escape_html(party_gstin));
  const std::string salesman = trimmed(invoice.salesman);
  if (look.show_salesman && !salesman.empty()) extra_items.push_back("Salesperson: " + escape_html(salesman));
  const std::string extra =
      extra_items.empty() ? std::string() : "<div class=\"invoice-extra\">" + join(extra_items, kMiddleDot) + "</div>";

  std::string notes;
  if (look.show_notes_terms) {
    std::string items;
    const std::string n = trimmed(invoice.notes);
    const std::string t = trimmed(invoice.terms);
    if (!n.empty()) items += "<div><strong>Notes:</strong> " + escape_html_lines(n) + "</div>";
    if (!t.empty()) items += "<div><strong>Terms:</strong> " + escape_html_lines(t) + "</div>";
    if (!items.empty()) notes = "<div class=\"notes\">" + items + "</div>";
  }
  const std::string footer_text = trim_unicode(look.footer_text);
  const std::string footer =
      footer_text.empty() ? std::string() : "<div class=\"invoice-footer\">" + escape_html_lines(footer_text) + "</div>";

  std::string page;
  page.reserve(4096 + invoice.lines.size() * 160);
  page += "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
  page += number;
  page += "</title>\n<style>\n";
  page += style_sheet(thermal ? "280px" : "720px", thermal ? "36px" : "64px");
  page += "\n</style></head><body><div class=\"wrap ";
  page += thermal ? "thermal" : "a4";
  page += "\">\n";
  if (reprinted) page += "<div class=\"reprinted\" aria-hidden=\"true\">Reprinted</div>";
  page += "\n<div class=\"head\">";
  page += head_block(shop, look);
  page += "</div>\n<div class=\"docline\"><span class=\"docnum\">";
  page += number;
  page += "</span><span class=\"muted\">";
  page += muted;
  page += "</span></div>\n";
  page += extra;
  page += "\n<table><thead><tr><th>Item</th>";
  if (look.show_hsn) page += "<th>HSN / SAC</th>";
  page += "<th class=\"num\">Qty</th><th class=\"num\">Rate</th><th class=\"num\">Amount</th></tr></thead>\n<tbody>";
  append_item_rows(page, invoice, look.show_hsn);
  page += "</tbody></table>\n<div class=\"tot\">\n<div>Taxable: \xE2\x82\xB9";
  page += format_amount_2dp(invoice.taxable_amount);
  page += "</div>\n<div>CGST: \xE2\x82\xB9";
  page += format_amount_2dp(invoice.cgst);
  page += " \xC2\xB7 SGST: \xE2\x82\xB9";
  page += format_amount_2dp(invoice.sgst);
  page += " \xC2\xB7 IGST: \xE2\x82\xB9";
  page += format_amount_2dp(invoice.igst);
  page += "</div>\n<div style=\"font-size:16px;font-weight:700\">Total: \xE2\x82\xB9";
  page += format_amount_2dp(invoice.grand_total);
  page += "</div>\n";
  if (look.show_paid_balance) {
    page += "<div>Paid: \xE2\x82\xB9" + format_amount_2dp(invoice.paid_amount) + " \xC2\xB7 Balance: \xE2\x82\xB9" +
            format_amount_2dp(invoice.balance_amount) + "</div>";
  }
  page += "\n</div>\n";
  page += notes;
  page += "\n";
  page += footer;
  page += "\n</div></body></html>";
  return page;
}

Result<RenderedPage> render_invoice_page(DbState& state, const std::string& invoice_id, bool thermal) {
  Invoice invoice = LG_TRY(get_invoice(state, invoice_id));
  BusinessProfile shop = LG_TRY(get_business_profile(state));
  InvoiceLook look = LG_TRY(load_invoice_look(state, invoice.template_id));
  const bool use_thermal = thermal || ascii_lower(look.format) == "thermal";
  const int64_t count = LG_TRY(invoice_print_count(state, invoice_id));
  return RenderedPage{build_invoice_page(invoice, shop, look.config, use_thermal, count >= 1), use_thermal};
}

Result<std::string> render_invoice_html(DbState& state, std::string invoice_id, bool thermal) {
  return LG_TRY(render_invoice_page(state, invoice_id, thermal)).html;
}

}  // namespace ledgora::commands
