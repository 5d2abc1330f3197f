// render_invoice_html: the document, the shop, the look and the print count,
// each read under its own hold of the shared connection, then the page.
#include "commands/printing/invoice_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "domain/money.h"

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
      ".doctitle{text-align:center;font-size:17px;font-weight:700;letter-spacing:0.08em;text-transform:uppercase;margin:-4px 0 10px}\n"
      ".parties{display:flex;justify-content:space-between;gap:6px 16px;margin-top:9px;padding:8px 0;border-top:1px solid #e7ded0;border-bottom:1px solid #e7ded0;font-size:12px;line-height:1.55}\n"
      ".parties .label{color:#766f62;font-size:11px;text-transform:uppercase;letter-spacing:0.04em}\n"
      ".parties .buyer{font-weight:600}\n"
      ".supply{text-align:right}\n"
      ".incl{margin-top:4px;color:#766f62;font-size:11px}\n"
      ".words{margin-top:3px;color:#4a453d;font-size:12px;font-style:italic}\n"
      "table.taxes{font-size:11px;margin-top:10px}\n"
      "table.taxes th,table.taxes td{padding:4px}\n"
      ".sign{margin-top:18px;text-align:right;font-size:12px}\n"
      ".sign .signline{margin-top:34px;color:#766f62}\n"
      ".runhead{display:flex;justify-content:space-between;gap:2px 12px;margin-bottom:8px;padding-bottom:4px;border-bottom:1px solid #e7ded0;color:#766f62;font-size:11px}\n"
      ".sheet{position:relative}\n"
      ".sheet+.sheet{break-before:page;page-break-before:always}\n"
      "@media screen{.sheet+.sheet{margin-top:18px;padding-top:14px;border-top:1px dashed #cfc5b6}}\n"
      ".thermal .doctitle{font-size:13px;margin:-2px 0 6px}\n"
      ".thermal .docline span{display:block}\n"
      ".thermal .parties{display:block;font-size:10px;margin-top:6px;padding:5px 0}\n"
      ".thermal .supply{text-align:left}\n"
      ".thermal .incl,.thermal .words,.thermal .sign{font-size:10px}\n"
      ".thermal table.taxes{font-size:9px;margin-top:6px}\n"
      ".thermal table.taxes th,.thermal table.taxes td{padding:2px}\n"
      ".thermal .sign{margin-top:10px}\n"
      ".thermal .sign .signline{margin-top:22px}\n"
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

constexpr std::string_view kRupee = "\xE2\x82\xB9";

std::string rupees(double value) { return std::string(kRupee) + format_amount_2dp(value); }
// "-₹0.37" for a negative amount.
std::string signed_rupees(double value) {
  return value < 0 ? "-" + rupees(-value) : rupees(value);
}

// A tax rate without trailing zeros: 9, 2.5, 0.125.
std::string rate_text(double rate) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", rate);
  std::string out = buf;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

size_t code_points(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Lines a text takes in a column about `per_line` characters wide.
int wrapped_lines(std::string_view text, size_t per_line) {
  int lines = 0;
  size_t from = 0;
  while (true) {
    const size_t nl = text.find('\n', from);
    const size_t n = code_points(text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from));
    lines += static_cast<int>(std::max<size_t>(1, (n + per_line - 1) / per_line));
    if (nl == std::string_view::npos) return lines;
    from = nl + 1;
  }
}

// The document's own name on the page.
std::string document_title(const Invoice& invoice, const BusinessProfile& shop) {
  const std::string& t = invoice.doc_type;
  if (t == "sale") return trimmed(shop.gstin).empty() ? "Invoice" : "Tax Invoice";
  if (t == "purchase") return "Purchase";
  if (t == "sale_return") return "Sale Return";
  if (t == "purchase_return") return "Purchase Return";
  if (t == "challan") return "Delivery Challan";
  if (t == "grn") return "Goods Receipt";
  if (t == "estimate") return "Estimate";
  if (t == "purchase_order") return "Purchase Order";
  return "Document";
}

bool party_is_supplier(std::string_view doc_type) {
  return doc_type == "purchase" || doc_type == "purchase_return" || doc_type == "grn" || doc_type == "purchase_order";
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

// Heights in CSS pixels of the A4 layout's blocks, each a little above what
// the browser lays out, so that a sheet never runs past its paper.
// An A4 sheet less its margins and the body's padding holds 1053.
constexpr int kSheetBudget = 1040;
constexpr int kRunHead = 26;
constexpr int kTableHead = 44;
constexpr int kRowBase = 13;
constexpr int kRowLine = 16;
constexpr int kSmallLine = 19;
constexpr size_t kItemChars = 40;  // characters on one line of the item column
constexpr size_t kWideChars = 80;  // of a block across the page

int head_height(const BusinessProfile& shop, const BillLookConfig& look) {
  int h = 30 + 30;  // the head's rule and the brand
  if (look.show_logo && !trimmed(shop.logo_path).empty()) h += 82;
  if (!trimmed(shop.legal_name).empty()) h += 20;
  h += 10 + 22 * 3;  // up to three lines of business information
  return h;
}

// The document's lines as printed: what a page needs of each.
struct PrintedLine {
  const InvoiceLine* line;
  int height;
};

// One row of the summary of taxes: the lines of one HSN code and rate.
struct TaxGroup {
  std::string hsn;
  double rate = 0;
  double taxable = 0, cgst = 0, sgst = 0, igst = 0;
};

// The taxes by HSN code (when shown) and rate, in the order first met, scaled
// by the bill discount as the totals are, the rounding remainder on the
// largest group so that the rows add up to the stored totals.
std::vector<TaxGroup> tax_groups(const Invoice& invoice, bool by_hsn) {
  std::vector<TaxGroup> groups;
  double line_sum = 0;
  for (const InvoiceLine& l : invoice.lines) {
    line_sum += l.taxable_amount;
    const std::string hsn = by_hsn ? trimmed(l.hsn_sac) : std::string();
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const TaxGroup& g) { return g.hsn == hsn && g.rate == l.gst_rate; });
    if (it == groups.end()) {
      groups.push_back(TaxGroup{hsn, l.gst_rate});
      it = groups.end() - 1;
    }
    it->taxable += l.taxable_amount;
    it->cgst += l.cgst;
    it->sgst += l.sgst;
    it->igst += l.igst;
  }
  if (groups.empty()) return groups;
  const double taxable_sum = money::round_paise(line_sum);
  const double ratio = taxable_sum > 0 ? invoice.taxable_amount / taxable_sum : 1;
  for (TaxGroup& g : groups) {
    g.taxable = money::round_paise(money::round_paise(g.taxable) * ratio);
    g.cgst = money::round_paise(money::round_paise(g.cgst) * ratio);
    g.sgst = money::round_paise(money::round_paise(g.sgst) * ratio);
    g.igst = money::round_paise(money::round_paise(g.igst) * ratio);
  }
  size_t largest = 0;
  for (size_t i = 1; i < groups.size(); ++i) {
    if (std::fabs(groups[i].taxable) > std::fabs(groups[largest].taxable)) largest = i;
  }
  auto settle = [&](double TaxGroup::*field, double total) {
    double sum = 0;
    for (const TaxGroup& g : groups) sum += g.*field;
    groups[largest].*field = money::round_paise(groups[largest].*field + (total - money::round_paise(sum)));
  };
  settle(&TaxGroup::taxable, invoice.taxable_amount);
  settle(&TaxGroup::cgst, invoice.cgst);
  settle(&TaxGroup::sgst, invoice.sgst);
  settle(&TaxGroup::igst, invoice.igst);
  return groups;
}

std::string tax_table(const Invoice& invoice, const std::vector<TaxGroup>& groups, bool by_hsn, bool thermal) {
  const bool inter = invoice.is_inter_state;
  std::string t = "<table class=\"taxes\"><thead><tr>";
  t += by_hsn ? "<th>HSN / SAC</th>" : "<th>GST %</th>";
  t += thermal ? "<th class=\"num\">Taxable</th>" : "<th class=\"num\">Taxable value</th>";
  if (inter) {
    t += "<th class=\"num\">IGST %</th><th class=\"num\">IGST</th>";
  } else {
    t += "<th class=\"num\">CGST %</th><th class=\"num\">CGST</th><th class=\"num\">SGST %</th><th class=\"num\">SGST</th>";
  }
  if (!thermal) t += "<th class=\"num\">Total tax</th>";
  t += "</tr></thead><tbody>";
  for (const TaxGroup& g : groups) {
    t += "<tr><td>";
    if (by_hsn) t += g.hsn.empty() ? std::string("\xE2\x80\x94") : escape_html(g.hsn);
    else t += rate_text(g.rate) + "%";
    t += "</td><td class='num'>" + format_amount_2dp(g.taxable) + "</td>";
    if (inter) {
      t += "<td class='num'>" + rate_text(g.rate) + "%</td><td class='num'>" + format_amount_2dp(g.igst) + "</td>";
    } else {
      const std::string half = rate_text(g.rate / 2) + "%";
      t += "<td class='num'>" + half + "</td><td class='num'>" + format_amount_2dp(g.cgst) + "</td><td class='num'>" +
           half + "</td><td class='num'>" + format_amount_2dp(g.sgst) + "</td>";
    }
    if (!thermal) t += "<td class='num'>" + format_amount_2dp(money::round_paise(g.cgst + g.sgst + g.igst)) + "</td>";
    t += "</tr>";
  }
  t += "<tr><th>Total</th><th class=\"num\">" + format_amount_2dp(invoice.taxable_amount) + "</th>";
  if (inter) {
    t += "<th></th><th class=\"num\">" + format_amount_2dp(invoice.igst) + "</th>";
  } else {
    t += "<th></th><th class=\"num\">" + format_amount_2dp(invoice.cgst) + "</th><th></th><th class=\"num\">" +
         format_amount_2dp(invoice.sgst) + "</th>";
  }
  if (!thermal) t += "<th class=\"num\">" + format_amount_2dp(invoice.total_tax) + "</th>";
  t += "</tr></tbody></table>";
  return t;
}

}  // namespace

std::string build_invoice_page(const Invoice& invoice, const BusinessProfile& shop, const BillLookConfig& look,
                               bool thermal, bool reprinted, const std::optional<Party>& party) {
  const std::string number = escape_html(invoice.invoice_number);
  const std::string brand = escape_html(trim_unicode(shop.name));

  std::string muted = "Date: " + escape_html(invoice.invoice_date);
  const std::string party_name = trimmed(invoice.party_name);
  if (!party_name.empty()) muted += " \xC2\xB7 Party: " + escape_html(party_name);

  std::vector<std::string> extra_items;
  const std::string party_gstin = trimmed(invoice.party_gstin);
  if (look.show_party_gstin && !party_gstin.empty()) extra_items.push_back("Party GSTIN: " + escape_html(party_gstin));
  const std::string salesman = trimmed(invoice.salesman);
  if (look.show_salesman && !salesman.empty()) extra_items.push_back("Salesperson: " + escape_html(salesman));
  const std::string extra =
      extra_items.empty() ? std::string() : "<div class=\"invoice-extra\">" + join(extra_items, kMiddleDot) + "</div>";

  // The party's block: who is billed, and where the supply is made.
  int party_lines = 0;
  std::string billed;
  const std::string address = party ? trimmed(party->billing_address) : std::string();
  const std::string buyer_state = buyer_state_code(party ? party->state_code : std::nullopt, invoice.party_gstin);
  if (!party_name.empty() || !address.empty()) {
    billed += std::string("<div class=\"label\">") + (party_is_supplier(invoice.doc_type) ? "Supplier" : "Billed to") +
              "</div>";
    if (!party_name.empty()) billed += "<div class=\"buyer\">" + escape_html(party_name) + "</div>";
    if (!address.empty()) billed += "<div>" + escape_html_lines(address) + "</div>";
    if (!buyer_state.empty()) billed += "<div>State: " + escape_html(state_with_code(buyer_state)) + "</div>";
    party_lines = 2 + wrapped_lines(address, kWideChars / 2) + (buyer_state.empty() ? 0 : 1);
  }
  const std::string supply_state = invoice.is_inter_state ? buyer_state : trimmed(shop.state_code);
  std::string supply;
  if (!supply_state.empty()) supply += "<div>Place of supply: " + escape_html(state_with_code(supply_state)) + "</div>";
  supply += "<div>Reverse charge: No</div>";
  const std::string parties = "<div class=\"parties\"><div class=\"billto\">" + billed + "</div><div class=\"supply\">" +
                              supply + "</div></div>\n";

  // The item table: the Amount of a line is its value before tax.
  bool any_discount = false;
  bool any_included = false;
  std::vector<PrintedLine> printed;
  printed.reserve(invoice.lines.size());
  for (const InvoiceLine& l : invoice.lines) {
    if (l.discount_amount != 0) any_discount = true;
    const double net = money::round_paise(l.price * l.quantity - l.discount_amount);
    const bool included = l.gst_rate > 0 && std::fabs(net - l.taxable_amount) >= 0.005;
    any_included = any_included || included;
    int lines = wrapped_lines(l.item_name, kItemChars);
    if (look.show_hsn && l.hsn_sac) lines = std::max(lines, wrapped_lines(*l.hsn_sac, 8));
    printed.push_back({&l, kRowBase + kRowLine * lines});
  }
  std::string table_head = "\n<table><thead><tr><th>Item</th>";
  if (look.show_hsn) table_head += "<th>HSN / SAC</th>";
  table_head += "<th class=\"num\">Qty</th>";
  if (!thermal) table_head += "<th>Unit</th>";
  table_head += "<th class=\"num\">Rate</th>";
  if (any_discount) table_head += "<th class=\"num\">Disc.</th>";
  if (!thermal) table_head += "<th class=\"num\">GST %</th>";
  table_head += "<th class=\"num\">Amount</th></tr></thead>\n<tbody>";
  auto row = [&](const InvoiceLine& l) {
    std::string out = "<tr><td>" + escape_html(l.item_name);
    if (look.show_hsn) {
      out += "</td><td>";
      out += l.hsn_sac ? escape_html(*l.hsn_sac) : std::string("\xE2\x80\x94");  // em dash
    }
    const std::string unit = escape_html(trimmed(l.unit));
    out += "</td><td class='num'>" + format_amount_2dp(l.quantity);
    if (thermal && !unit.empty()) out += " " + unit;
    if (!thermal) out += "</td><td>" + unit;
    out += "</td><td class='num'>" + format_amount_2dp(l.price);
    if (any_discount) out += "</td><td class='num'>" + format_amount_2dp(l.discount_amount);
    if (!thermal) out += "</td><td class='num'>" + rate_text(l.gst_rate) + "%";
    out += "</td><td class='num'>" + format_amount_2dp(l.taxable_amount) + "</td></tr>";
    return out;
  };
  const std::string table_foot = std::string("</tbody></table>\n") +
                                 (any_included ? "<div class=\"incl\">Rates include GST; Amount is the value before tax.</div>\n"
                                               : "");

  // The totals: the lines, the bill discount, the taxable value, the taxes
  // and the round-off add up to the total.
  double line_sum = 0;
  for (const InvoiceLine& l : invoice.lines) line_sum += l.taxable_amount;
  line_sum = money::round_paise(line_sum);
  const double bill_discount = money::round_paise(line_sum - invoice.taxable_amount);
  std::string totals = "<div class=\"tot\">\n";
  int total_lines = 4;
  if (bill_discount != 0) {
    totals += "<div>Sub-total: " + rupees(line_sum) + "</div>\n<div>Bill discount: " + signed_rupees(-bill_discount) +
              "</div>\n";
    total_lines += 2;
  }
  totals += "<div>Taxable: " + rupees(invoice.taxable_amount) + "</div>\n<div>CGST: " + rupees(invoice.cgst) +
            " \xC2\xB7 SGST: " + rupees(invoice.sgst) + " \xC2\xB7 IGST: " + rupees(invoice.igst) + "</div>\n";
  if (invoice.round_off != 0) {
    totals += "<div>Round-off: " + signed_rupees(invoice.round_off) + "</div>\n";
    ++total_lines;
  }
  totals += "<div style=\"font-size:16px;font-weight:700\">Total: " + rupees(invoice.grand_total) + "</div>\n";
  totals += "<div class=\"words\">" + amount_in_words(invoice.grand_total) + "</div>\n";
  if (look.show_paid_balance) {
    totals += "<div>Paid: " + rupees(invoice.paid_amount) + " \xC2\xB7 Balance: " + rupees(invoice.balance_amount) +
              "</div>";
    ++total_lines;
  }
  totals += "\n</div>\n";

  const bool taxes_by_hsn = look.show_hsn && !thermal;
  const std::vector<TaxGroup> groups = tax_groups(invoice, taxes_by_hsn);
  const std::string taxes = groups.empty() ? std::string() : tax_table(invoice, groups, taxes_by_hsn, thermal) + "\n";
  const std::string sign = "<div class=\"sign\"><div>For " + brand +
                           "</div><div class=\"signline\">Authorised Signatory</div></div>\n";

  std::string notes;
  int notes_lines = 0;
  if (look.show_notes_terms) {
    std::string items;
    const std::string n = trimmed(invoice.notes);
    const std::string t = trimmed(invoice.terms);
    if (!n.empty()) items += "<div><strong>Notes:</strong> " + escape_html_lines(n) + "</div>";
    if (!t.empty()) items += "<div><strong>Terms:</strong> " + escape_html_lines(t) + "</div>";
    if (!items.empty()) notes = "<div class=\"notes\">" + items + "</div>";
    if (!n.empty()) notes_lines += wrapped_lines(n, kWideChars);
    if (!t.empty()) notes_lines += wrapped_lines(t, kWideChars);
  }
  const std::string footer_text = trim_unicode(look.footer_text);
  const std::string footer =
      footer_text.empty() ? std::string() : "<div class=\"invoice-footer\">" + escape_html_lines(footer_text) + "</div>";

  // Sheets of the A4 layout: the lines that fit under each sheet's head, the
  // closing blocks on the last. The roll is one strip.
  std::vector<size_t> sheet_starts{0};
  if (!thermal) {
    const int first_head = head_height(shop, look) + 34 + 26 + (extra.empty() ? 0 : 22) +
                           24 + kSmallLine * std::max(party_lines, 2) + kTableHead;
    const int closing = (any_included ? 18 : 0) + 12 + 16 * total_lines + 18 +
                        (groups.empty() ? 0 : 12 + 22 * static_cast<int>(groups.size() + 2)) + 84 +
                        (notes.empty() ? 0 : 26 + 18 * notes_lines) +
                        (footer.empty() ? 0 : 30 + 16 * wrapped_lines(footer_text, kWideChars));
    int used = first_head;
    for (size_t i = 0; i < printed.size(); ++i) {
      if (used + printed[i].height > kSheetBudget && i > sheet_starts.back()) {
        sheet_starts.push_back(i);
        used = kRunHead + kTableHead;
      }
      used += printed[i].height;
    }
    // Closing blocks that do not fit go on a sheet of their own, with the
    // last line when that leaves a line on the sheet before.
    if (used + closing > kSheetBudget && !printed.empty()) {
      const size_t last = printed.size() - 1;
      sheet_starts.push_back(last > sheet_starts.back() ? last : printed.size());
    }
  }
  const size_t sheets = sheet_starts.size();
  const std::string mark = reprinted ? "<div class=\"reprinted\" aria-hidden=\"true\">Reprinted</div>" : "";
  auto run_head = [&](size_t k) {
    return "<div class=\"runhead\"><span>" + brand + "</span><span>" + number + " \xC2\xB7 Date: " +
           escape_html(invoice.invoice_date) + "</span><span>Page " + std::to_string(k + 1) + " of " +
           std::to_string(sheets) + "</span></div>\n";
  };

  std::string page;
  page.reserve(6144 + invoice.lines.size() * 220);
  page += "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
  page += number;
  page += "</title>\n<style>\n";
  page += style_sheet(thermal ? "280px" : "720px", thermal ? "36px" : "64px");
  page += "\n</style></head><body><div class=\"wrap ";
  page += thermal ? "thermal" : "a4";
  page += "\">\n";
  for (size_t k = 0; k < sheets; ++k) {
    if (sheets > 1) page += "<div class=\"sheet\">\n";
    page += mark;
    if (sheets > 1) page += run_head(k);
    const size_t from = sheet_starts[k];
    const size_t to = k + 1 < sheets ? sheet_starts[k + 1] : printed.size();
    if (k == 0) {
      page += "\n<div class=\"head\">";
      page += head_block(shop, look);
      page += "</div>\n<div class=\"doctitle\">" + document_title(invoice, shop) + "</div>\n";
      page += "<div class=\"docline\"><span class=\"docnum\">";
      page += number;
      page += "</span><span class=\"muted\">";
      page += muted;
      page += "</span></div>\n";
      page += extra;
      page += parties;
    }
    if (from < to || printed.empty()) {
      page += table_head;
      for (size_t i = from; i < to; ++i) page += row(*printed[i].line);
      page += table_foot;
    }
    if (k + 1 < sheets) {
      page += "</div>\n";
      continue;
    }
    page += totals;
    page += taxes;
    page += notes;
    page += "\n";
    page += sign;
    page += footer;
    if (sheets > 1) page += "\n</div>";
  }
  page += "\n</div></body></html>";
  return page;
}

Result<RenderedPage> render_invoice_page(DbState& state, const std::string& invoice_id, bool thermal) {
  Invoice invoice = LG_TRY(get_invoice(state, invoice_id));
  BusinessProfile shop = LG_TRY(get_business_profile(state));
  InvoiceLook look = LG_TRY(load_invoice_look(state, invoice.template_id));
  const bool use_thermal = thermal || ascii_lower(look.format) == "thermal";
  const int64_t count = LG_TRY(invoice_print_count(state, invoice_id));
  const std::optional<Party> party = LG_TRY(load_invoice_party(state, invoice));
  return RenderedPage{build_invoice_page(invoice, shop, look.config, use_thermal, count >= 1, party), use_thermal};
}

Result<std::string> render_invoice_html(DbState& state, std::string invoice_id, bool thermal) {
  return LG_TRY(render_invoice_page(state, invoice_id, thermal)).html;
}

}  // namespace ledgora::commands
