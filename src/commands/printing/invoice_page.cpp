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
#include "commands/printing/line_shares.h"
#include "commands/printing/page_text.h"
#include "commands/printing/print_data.h"
#include "commands/printing/printing_commands.h"
#include "domain/money.h"

namespace ledgora::commands {

namespace {

// Separator between fragments that are already HTML. A browser collapses each run of plain spaces
// to one, so the page shows a single space on either side of the dot.
constexpr std::string_view kMiddleDot = "  \xC2\xB7  ";  // two spaces, U+00B7, two spaces

const char* const kStyleHead[] = {
    "body{font-family:Segoe UI,Arial,sans-serif;margin:0;padding:12px;color:#21201c;background:#fff;overflow:hidden}",
};

// Both arguments go into the CSS as they are, so they must be valid CSS lengths. The sheet and the
// roll get the same rules; the class on the .wrap element decides whether the .thermal ones apply.
std::string style_sheet(std::string_view width, std::string_view mark_size) {
  std::string s;
  s.reserve(2600);
  s += kStyleHead[0];
  s += "\n.wrap{width:";
  s += width;
  s += ";margin:0;box-sizing:border-box;position:relative;overflow:hidden}\n";
  // The class names here must match the markup written by build_invoice_page and its helpers. The
  // break rules work with the way that markup is split: tbody.last holds the final two item rows
  // together, and .closing, which refuses a break before it, ties the totals to those rows.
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
      ".parties>div{flex:1 1 0;min-width:0}\n"
      ".parties>.supply{flex:0 0 auto;text-align:right;white-space:nowrap}\n"
      ".parties .shipto .label{margin-top:0}\n"
      ".reference{margin-top:5px;font-size:12px;color:#4a453d}\n"
      ".nowrap,.num,.unit{white-space:nowrap}\n"
      ".parties,.thermal td{overflow-wrap:anywhere}\n"
      ".tag{margin-left:6px;color:#766f62;font-size:10px;white-space:nowrap}\n"
      ".sub{display:block;color:#766f62;font-size:11px}\n"
      "tbody.last{break-inside:avoid}\n"
      ".closing{break-before:avoid}\n"
      ".closing .tot,.closing table.taxes,.closing .sign{break-inside:avoid}\n"
      "tr.item td{border-bottom:0;padding-bottom:0}\n"
      ".invoice-footer{break-before:avoid;break-inside:avoid}\n"
      ".taxline{margin-top:3px}\n"
      ".taxline span{white-space:nowrap}\n"
      ".incl{margin-top:4px;color:#766f62;font-size:11px}\n"
      ".words{margin-top:3px;color:#4a453d;font-size:12px;font-style:italic}\n"
      "table.taxes{font-size:11px;margin-top:10px}\n"
      "table.taxes th,table.taxes td{padding:4px}\n"
      ".sign{margin-top:18px;text-align:right;font-size:12px}\n"
      ".sign .signline{margin-top:34px;color:#766f62}\n"

      ".thermal .doctitle{font-size:13px;margin:-2px 0 6px}\n"
      ".thermal .docline span{display:block}\n"
      ".thermal .parties{display:block;font-size:10px;margin-top:6px;padding:5px 0}\n"
      ".thermal .parties>.supply{text-align:left;white-space:normal}\n"
      ".thermal .sub,.thermal .tag{font-size:9px}\n"
      ".thermal .taxline{font-size:9px}\n"
      ".thermal .incl,.thermal .words,.thermal .sign{font-size:10px}\n"
      ".thermal table.taxes{font-size:9px;margin-top:6px}\n"
      ".thermal table.taxes th,.thermal table.taxes td{padding:2px}\n"
      ".thermal .sign{margin-top:10px}\n"
      ".thermal .sign .signline{margin-top:22px}\n"
      ".reprinted{\n"
      "  position:absolute;inset:10% 0;display:flex;align-items:center;justify-content:center;\n"
      "  pointer-events:none;z-index:2;opacity:0.16;transform:rotate(-28deg);\n"
      "  font-size:";
  // The literal before this stops in the middle of the declaration at "font-size:", and the next
  // one begins with the semicolon that ends it. Nothing else can be put between them.
  s += mark_size;
  s +=
      ";font-weight:800;color:#b42318;letter-spacing:0.06em;\n"
      "  text-transform:uppercase;user-select:none;white-space:nowrap;\n"
      "}";
  return s;
}

// An absent value and a blank one both become "", so callers need to test only for empty().
std::string trimmed(const std::optional<std::string>& text) { return text ? trim_unicode(*text) : std::string(); }

// Adds no escaping of its own: items that come from stored text must be escaped before they are
// passed in.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

constexpr std::string_view kRupee = "\xE2\x82\xB9";

// A tax rate without trailing zeros: 9, 2.5, 0.125.
std::string rate_text(double rate) {
  // The three fixed decimals guarantee a point, which stops the stripping of zeros from eating
  // into the whole part: 10 gives "10.000", then "10.", then "10". Digits past the third decimal
  // are rounded away.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", rate);
  std::string out = buf;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  // A tiny negative such as -0.0001 prints as "-0.000" and is stripped to "-0", which is shown as
  // plain 0.
  return out == "-0" ? "0" : out;
}

// Decides the "Supplier" or "Billed to" label, whether a delivery address and the footer appear,
// and whose State is the place of supply. A type not listed here, known or not, is treated as the
// customer side.
bool party_is_supplier(std::string_view doc_type) {
  return doc_type == "purchase" || doc_type == "purchase_return" || doc_type == "grn" || doc_type == "purchase_order";
}

// Builds the shop's heading from the profile and escapes each stored value as it is added. Blank
// fields leave no empty markup behind, except the name, whose block is written even when it is
// empty.
std::string head_block(const BusinessProfile& shop, const BillLookConfig& look) {
  std::string head;
  const std::string logo = trimmed(shop.logo_path);
  if (look.show_logo && !logo.empty()) {
    head += "<div class=\"logo\"><img src=\"" + escape_html(logo) + "\" alt=\"\"></div>";
  }
  const std::string name = trim_unicode(shop.name);
  head += "<div class=\"brand\">" + escape_html(name) + "</div>";
  const std::string legal = trimmed(shop.legal_name);
  // The comparison ignores ASCII case, so a legal name "CORNER STORE" is not printed again under
  // the brand "Corner Store".
  if (!legal.empty() && ascii_lower(legal) != ascii_lower(name)) {
    head += "<div class=\"legal\">" + escape_html(legal) + "</div>";
  }

  std::vector<std::string> lines;
  std::vector<std::string> address;
  const std::string street = trimmed(shop.address);
  if (!street.empty()) address.push_back(escape_html(street));
  const std::string city = trimmed(shop.city);
  const std::string pin = trimmed(shop.pincode);
  // City and PIN code form one item, so that join puts no comma between them. When either is
  // missing the other stands alone, without a stray dash.
  if (!city.empty() && !pin.empty()) address.push_back(escape_html(capitalize_words(city)) + " - " + escape_html(pin));
  else if (!city.empty()) address.push_back(escape_html(capitalize_words(city)));
  else if (!pin.empty()) address.push_back(escape_html(pin));
  const std::string state = trimmed(shop.state_code);
  // A code with no known State name is printed as it is stored, so the address does not lose it.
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

// One row of the summary of taxes: the lines of one HSN code and rate.
struct TaxGroup {
  // Empty when the grouping is by rate alone, and also for lines that carry no code; tax_table
  // shows a dash for the latter.
  std::string hsn;
  double rate = 0;
  // These stay 0 while tax_groups is adding up, and are filled in rupees once every line has been
  // counted.
  double taxable = 0, cgst = 0, sgst = 0, igst = 0;
};

// The taxes by HSN code (when shown) and rate, in the order first met, of
// the lines after their share of the bill discount (line_shares.h): the rows
// add up to the stored totals by plain addition.
std::vector<TaxGroup> tax_groups(const Invoice& invoice, bool by_hsn) {
  std::vector<TaxGroup> groups;
  // Matched to invoice.lines by position: shares[i] belongs to line i, so the two must have the
  // same length and order.
  const std::vector<LineShare> shares = line_shares(invoice);
  // Running totals in paise, parallel to groups: sums[k] belongs to groups[k]. The two vectors
  // must grow together, and neither may be sorted on its own.
  std::vector<LineShare> sums;
  for (size_t i = 0; i < invoice.lines.size(); ++i) {
    const InvoiceLine& l = invoice.lines[i];
    const std::string hsn = by_hsn ? trimmed(l.hsn_sac) : std::string();
    // The rate is compared exactly, so lines share a row only when their stored rates are the same
    // number. One HSN code sold at 5% and at 18% gives two rows.
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const TaxGroup& g) { return g.hsn == hsn && g.rate == l.gst_rate; });
    if (it == groups.end()) {
      groups.push_back(TaxGroup{hsn, l.gst_rate});
      sums.push_back({});
      // push_back may move the vector's storage and leave the old iterator invalid, so it is taken
      // afresh before its position is used as the index into sums.
      it = groups.end() - 1;
    }
    LineShare& sum = sums[static_cast<size_t>(it - groups.begin())];
    sum.taxable += shares[i].taxable;
    sum.cgst += shares[i].cgst;
    sum.sgst += shares[i].sgst;
    sum.igst += shares[i].igst;
  }
  for (size_t k = 0; k < groups.size(); ++k) {
    // Each figure is converted once, after the adding is finished, so no rounding error builds up
    // from line to line.
    groups[k].taxable = money::from_paise(sums[k].taxable);
    groups[k].cgst = money::from_paise(sums[k].cgst);
    groups[k].sgst = money::from_paise(sums[k].sgst);
    groups[k].igst = money::from_paise(sums[k].igst);
  }
  return groups;
}

// The page's one number format for figures other than rates. Item quantities pass through it too,
// so a change here alters the Qty column as well as the amounts.
std::string money_text(double value) { return indian_amount(value); }

// An inter-state table has five columns and any other has seven. The heading, the group rows and
// the total row each branch on the same flag, and a column added to one must be added to all
// three. Rates are left blank in the total row, since the groups may differ in rate.
std::string tax_table(const Invoice& invoice, const std::vector<TaxGroup>& groups, bool by_hsn) {
  const bool inter = invoice.is_inter_state;
  std::string t = "<table class=\"taxes\"><thead><tr>";
  t += by_hsn ? "<th>HSN / SAC</th>" : "<th>GST %</th>";
  t += "<th class=\"num\">Taxable value</th>";
  if (inter) {
    t += "<th class=\"num\">IGST %</th><th class=\"num\">IGST</th>";
  } else {
    t += "<th class=\"num\">CGST %</th><th class=\"num\">CGST</th><th class=\"num\">SGST %</th><th class=\"num\">SGST</th>";
  }
  t += "<th class=\"num\">Total tax</th></tr></thead><tbody>";
  for (const TaxGroup& g : groups) {
    t += "<tr><td>";
    // With HSN codes in the first column, the rate is still visible in the tax columns, which is
    // what tells apart two rows of the same code.
    if (by_hsn) t += g.hsn.empty() ? std::string("\xE2\x80\x94") : escape_html(g.hsn);
    else t += rate_text(g.rate) + "%";
    t += "</td><td class='num'>" + money_text(g.taxable) + "</td>";
    if (inter) {
      t += "<td class='num'>" + rate_text(g.rate) + "%</td><td class='num'>" + money_text(g.igst) + "</td>";
    } else {
      // CGST and SGST are each charged at half the GST rate: 18 shows as 9% twice, and 0.25 as
      // 0.125% twice, which needs all three decimals of rate_text.
      const std::string half = rate_text(g.rate / 2) + "%";
      t += "<td class='num'>" + half + "</td><td class='num'>" + money_text(g.cgst) + "</td><td class='num'>" +
           half + "</td><td class='num'>" + money_text(g.sgst) + "</td>";
    }
    // Adds all three taxes whichever columns are shown. The rounding removes the binary residue
    // that adding decimal amounts can leave.
    t += "<td class='num'>" + money_text(money::round_paise(g.cgst + g.sgst + g.igst)) + "</td></tr>";
  }
  // The total row prints the document's saved figures and not a sum of the rows above, so it
  // agrees with the totals block. The rows meet it because tax_groups works from the shares after
  // the bill discount.
  t += "<tr><th>Total</th><th class=\"num\">" + money_text(invoice.taxable_amount) + "</th>";
  if (inter) {
    t += "<th></th><th class=\"num\">" + money_text(invoice.igst) + "</th>";
  } else {
    t += "<th></th><th class=\"num\">" + money_text(invoice.cgst) + "</th><th></th><th class=\"num\">" +
         money_text(invoice.sgst) + "</th>";
  }
  t += "<th class=\"num\">" + money_text(invoice.total_tax) + "</th></tr></tbody></table>";
  return t;
}

// The roll's summary of taxes: a line per rate whose figures wrap whole.
std::string tax_lines(const Invoice& invoice, const std::vector<TaxGroup>& groups) {
  // The caller groups by rate alone for the roll, so no HSN code is printed here. There is no
  // total row either: the totals block just above already carries those figures.
  std::string t = "<div class=\"taxes\">";
  for (const TaxGroup& g : groups) {
    t += "<div class=\"taxline\"><span>GST " + rate_text(g.rate) + "%:</span> <span>Taxable " +
         money_text(g.taxable) + "</span>";
    if (invoice.is_inter_state) {
      t += " <span>IGST " + money_text(g.igst) + "</span>";
    } else {
      t += " <span>CGST " + money_text(g.cgst) + "</span> <span>SGST " + money_text(g.sgst) + "</span>";
    }
    t += "</div>";
  }
  return t + "</div>";
}

bool is_sale_side_return(std::string_view doc_type) { return doc_type == "sale_return"; }
// A note names its source document and shows no paid or balance line. The same test decides
// whether render_invoice_page looks for a source at all.
bool is_note(std::string_view doc_type) { return doc_type == "sale_return" || doc_type == "purchase_return"; }
// A record of a supplier's own document: the shop does not sign it.
bool is_suppliers_document(std::string_view doc_type) { return doc_type == "purchase" || doc_type == "grn"; }

}  // namespace

// Picks the heading from the document type and, for a sale, from the shop's GSTIN and the rates on
// the lines. build_invoice_page compares the result with the exact text "Bill of Supply" to leave
// out the taxes, so rewording that title here would bring them back on such bills.
std::string document_title(const Invoice& invoice, const BusinessProfile& shop) {
  const std::string& t = invoice.doc_type;
  if (t == "sale") {
    // This comes before the rates are looked at: a shop without a GSTIN gets a plain "Invoice"
    // even when its lines carry a tax rate.
    if (trimmed(shop.gstin).empty()) return "Invoice";
    bool any_taxed = false, any_untaxed = false;
    // The conditional yields one of the two flags itself, and the assignment sets it. A sale with
    // no lines sets neither and ends as "Tax Invoice".
    for (const InvoiceLine& l : invoice.lines) (l.gst_rate > 0 ? any_taxed : any_untaxed) = true;
    if (any_untaxed && !any_taxed) return "Bill of Supply";
    // Reached with untaxed lines only when there are taxed ones too. Such a mixed sale gets the
    // combined title if the buyer has no GSTIN, and is a "Tax Invoice" if there is one.
    if (any_untaxed && trimmed(invoice.party_gstin).empty()) return "Invoice-cum-Bill of Supply";
    return "Tax Invoice";
  }
  if (t == "purchase") return "Purchase";
  if (t == "sale_return") return "Credit Note";
  if (t == "purchase_return") return "Debit Note";
  if (t == "challan") return "Delivery Challan";
  if (t == "grn") return "Goods Receipt";
  if (t == "estimate") return "Estimate";
  if (t == "purchase_order") return "Purchase Order";
  return "Document";
}

// Works from its arguments alone and reads no database. Each block is first built as its own
// string and the page is put together at the end, so a block's place is set by the order of the
// appends there. Stored text must be escaped on its way into a block, because nothing is escaped
// during that final step.
std::string build_invoice_page(const Invoice& invoice, const BusinessProfile& shop, const BillLookConfig& look,
                               bool thermal, bool reprinted, const std::optional<Party>& party,
                               const std::optional<Invoice>& source) {
  const std::string number = escape_html(invoice.invoice_number);
  const std::string brand = escape_html(trim_unicode(shop.name));
  const std::string title = document_title(invoice, shop);
  const bool supplier_side = party_is_supplier(invoice.doc_type);

  const std::string muted = "Date: " + escape_html(display_date(invoice.invoice_date));
  const std::string party_name = trimmed(invoice.party_name);

  std::string extra;
  const std::string salesman = trimmed(invoice.salesman);
  if (look.show_salesman && !salesman.empty()) {
    extra = "<div class=\"invoice-extra\">Salesperson: " + escape_html(salesman) + "</div>";
  }
  // A credit or debit note names the document it is issued against.
  std::string reference;
  // Without a loaded source the line is left out altogether, and the note still prints.
  if (is_note(invoice.doc_type) && source) {
    reference = std::string("<div class=\"reference\">Against ") +
                (is_sale_side_return(invoice.doc_type) ? "Invoice " : "Bill ") +
                escape_html(source->invoice_number) + " dated " + escape_html(display_date(source->invoice_date)) +
                "</div>\n";
  }

  // The party's block: who is billed (or who supplied), where the goods go,
  // and where the supply is made.
  std::string billed;
  // Addresses and the State code come from the party record, while the name and GSTIN come from
  // the document itself. With no party record the name is therefore still printed, only without an
  // address.
  const std::string address = party ? trimmed(party->billing_address) : std::string();
  const std::string shipping = party ? trimmed(party->shipping_address) : std::string();
  const std::string buyer_state = buyer_state_code(party ? party->state_code : std::nullopt, invoice.party_gstin);
  const std::string party_gstin = trimmed(invoice.party_gstin);
  // The GSTIN and State lines sit inside this test, so a document with neither a party name nor an
  // address shows neither of them. The empty billto block is still written and keeps its place in
  // the row.
  if (!party_name.empty() || !address.empty()) {
    billed += std::string("<div class=\"label\">") + (supplier_side ? "Supplier" : "Billed to") + "</div>";
    if (!party_name.empty()) billed += "<div class=\"buyer\">" + escape_html(party_name) + "</div>";
    if (!address.empty()) billed += "<div>" + escape_html_lines(address) + "</div>";
    if (look.show_party_gstin && !party_gstin.empty()) {
      billed += "<div>GSTIN: <span class=\"gstin\">" + escape_html(party_gstin) + "</span></div>";
    }
    if (!buyer_state.empty()) billed += "<div>State: " + escape_html(state_with_code(buyer_state)) + "</div>";
  }
  std::string ship_to;
  // Both addresses are trimmed already, so a difference in outer spaces alone does not print the
  // same address twice.
  if (!supplier_side && !shipping.empty() && shipping != address) {
    ship_to = "<div class=\"shipto\"><div class=\"label\">Delivery address</div><div>" +
              escape_html_lines(shipping) + "</div></div>";
  }
  // Goods bought come to the shop: its own State is the place of supply.
  const std::string supply_state =
      !supplier_side && invoice.is_inter_state ? buyer_state : trimmed(shop.state_code);
  std::string supply;
  // An inter-state document on the customer side takes the buyer's State; every other case takes
  // the shop's. When the State that applies is unknown, the line is dropped and the other State is
  // not put in its place.
  if (!supply_state.empty()) supply += "<div>Place of supply: " + escape_html(state_with_code(supply_state)) + "</div>";
  supply += "<div>Reverse charge: No</div>";
  const std::string parties = "<div class=\"parties\"><div class=\"billto\">" + billed + "</div>" + ship_to +
                              "<div class=\"supply\">" + supply + "</div></div>\n";

  // The item table: the Amount of a line is its value before tax. On the
  // roll each item takes a line of its own (with its HSN code and discount
  // under it) and its figures the line below, so nothing is cut.
  bool any_discount = false;
  bool any_included = false;
  bool any_exempt = false;
  for (const InvoiceLine& l : invoice.lines) {
    // One discounted line is enough to give the sheet a Disc. column for all rows.
    if (l.discount_amount != 0) any_discount = true;
    const double net = money::round_paise(l.price * l.quantity - l.discount_amount);
    // Detects prices that already contain tax. A price of 118 for one piece at 18% with a taxable
    // value of 100 leaves a gap of 18, so tax was included; a price of 100 leaves none. The limit
    // of half a paisa lets rounding residue pass.
    const bool included = l.gst_rate > 0 && std::fabs(net - l.taxable_amount) >= 0.005;
    any_included = any_included || included;
    any_exempt = any_exempt || l.gst_rate == 0;
  }
  const bool gst_registered = !trimmed(shop.gstin).empty();
  // The tag depends on the shop having a GSTIN, the same condition under which document_title
  // looks at the rates.
  const bool mark_exempt = gst_registered && any_exempt;
  std::string table_head;
  if (thermal) {
    // The three columns here must match the colspan of 3 on the item's first row. HSN code,
    // discount and rate have no column on the roll and go under the item name.
    table_head = "\n<table><thead><tr><th>Qty</th><th class=\"num\">Rate</th><th class=\"num\">Amount</th></tr></thead>\n<tbody>";
  } else {
    // The order and conditions of these headings must be the same as those of the cells in the row
    // lambda below, or the figures move under the wrong heading.
    table_head = "\n<table><thead><tr><th>Item</th>";
    if (look.show_hsn) table_head += "<th>HSN / SAC</th>";
    table_head += "<th class=\"num\">Qty</th><th>Unit</th><th class=\"num\">Rate</th>";
    if (any_discount) table_head += "<th class=\"num\">Disc.</th>";
    table_head += "<th class=\"num\">GST %</th><th class=\"num\">Amount</th></tr></thead>\n<tbody>";
  }
  // Returns one table row on the sheet and two on the roll. It captures by reference, so
  // any_discount and mark_exempt must have their final values before the first call.
  auto row = [&](const InvoiceLine& l) {
    const std::string unit = escape_html(trimmed(l.unit));
    const std::string exempt_tag = mark_exempt && l.gst_rate == 0 ? "<span class=\"tag\">Nil rated / exempt</span>" : "";
    if (thermal) {
      std::vector<std::string> under;
      if (look.show_hsn && l.hsn_sac && !trim_unicode(*l.hsn_sac).empty()) {
        under.push_back("HSN/SAC " + escape_html(*l.hsn_sac));
      }
      if (l.discount_amount != 0) under.push_back("Disc. " + money_text(l.discount_amount));
      // Added for every line, so the small text under the item name is never empty.
      under.push_back("GST " + rate_text(l.gst_rate) + "%");
      std::string out = "<tr class=\"item\"><td colspan=\"3\">" + escape_html(l.item_name) + exempt_tag +
                        "<span class=\"sub\">" + join(under, kMiddleDot) + "</span></td></tr>";
      // The num class is kept for its no-wrap rule, and the inline style overrides its right
      // alignment, because the quantity is the leftmost figure on the roll.
      out += "<tr><td class='num' style='text-align:left'>" + money_text(l.quantity) +
             (unit.empty() ? "" : " " + unit) + "</td><td class='num'>" + money_text(l.price) +
             "</td><td class='num'>" + money_text(l.taxable_amount) + "</td></tr>";
      return out;
    }
    std::string out = "<tr><td>" + escape_html(l.item_name) + exempt_tag;
    // Each piece closes the cell before it and opens its own, which lets an optional cell be
    // skipped without leaving a tag open.
    if (look.show_hsn) {
      out += "</td><td>";
      out += l.hsn_sac ? escape_html(*l.hsn_sac) : std::string("\xE2\x80\x94");  // em dash
    }
    out += "</td><td class='num'>" + money_text(l.quantity) + "</td><td class='unit'>" + unit;
    out += "</td><td class='num'>" + money_text(l.price);
    // Tests the flag for the whole table and not this line's discount: a line without one still
    // needs its cell, or its later figures would shift left.
    if (any_discount) out += "</td><td class='num'>" + money_text(l.discount_amount);
    out += "</td><td class='num'>" + rate_text(l.gst_rate) + "%";
    out += "</td><td class='num'>" + money_text(l.taxable_amount) + "</td></tr>";
    return out;
  };
  std::string table;
  table += table_head;
  // The last two lines stay together, and with the totals: no sheet carries
  // a lone line over to them.
  const size_t tail = invoice.lines.size() > 2 ? invoice.lines.size() - 2 : 0;
  for (size_t i = 0; i < invoice.lines.size(); ++i) {
    // With 5 lines tail is 3, so the second body opens before the fourth line and holds the last
    // two. With one or two lines tail is 0 and the first body is not split. A roll is not split
    // either.
    if (i == tail && !thermal && tail > 0) table += "</tbody><tbody class=\"last\">";
    table += row(invoice.lines[i]);
  }
  table += "</tbody></table>\n";
  if (any_included) table += "<div class=\"incl\">Rates include GST; Amount is the value before tax.</div>\n";

  // The totals: the lines, the bill discount, the taxable value, the taxes
  // and the round-off add up to the total.
  double line_sum = 0;
  for (const InvoiceLine& l : invoice.lines) line_sum += l.taxable_amount;
  // Rounded so that binary residue from the adding does not appear as a bill discount of a tiny
  // fraction.
  line_sum = money::round_paise(line_sum);
  // Derived and not read from the document: lines worth 1000 with a saved taxable value of 950
  // give a bill discount of 50. The comparison with 0 below relies on this rounding.
  const double bill_discount = money::round_paise(line_sum - invoice.taxable_amount);
  // Depends on the exact wording returned by document_title.
  const bool untaxed_bill = title == "Bill of Supply";
  auto amount_span = [](const std::string& label, double value) {
    return "<span>" + label + ": " + std::string(kRupee) + money_text(value) + "</span>";
  };
  // Puts the minus before the rupee sign and formats the size alone. amount_span would leave the
  // sign to the number format, so figures that may be negative, such as a round-off, come here.
  auto signed_span = [](const std::string& label, double value) {
    return "<span>" + label + ": " + (value < 0 ? "-" : "") + std::string(kRupee) + money_text(std::fabs(value)) +
           "</span>";
  };
  std::string totals = "<div class=\"tot\">\n";
  // The sub-total is shown only next to a bill discount; without one it would equal the taxable
  // value on the next line.
  if (bill_discount != 0) {
    totals += "<div>" + amount_span("Sub-total", line_sum) + "</div>\n<div>" +
              signed_span("Bill discount", -bill_discount) + "</div>\n";
  }
  totals += "<div>" + amount_span("Taxable", invoice.taxable_amount) + "</div>\n";
  if (!untaxed_bill) {
    totals += "<div>" + amount_span("CGST", invoice.cgst) + " \xC2\xB7 " + amount_span("SGST", invoice.sgst) +
              " \xC2\xB7 " + amount_span("IGST", invoice.igst) + "</div>\n";
  }
  if (invoice.round_off != 0) totals += "<div>" + signed_span("Round-off", invoice.round_off) + "</div>\n";
  totals += "<div style=\"font-size:16px;font-weight:700\">" + amount_span("Total", invoice.grand_total) + "</div>\n";
  totals += "<div class=\"words\">" + amount_in_words(invoice.grand_total) + "</div>\n";
  // Needs both the look's setting and a document that is not a note.
  if (look.show_paid_balance && !is_note(invoice.doc_type)) {
    totals += "<div>" + amount_span("Paid", invoice.paid_amount) + " \xC2\xB7 " +
              amount_span("Balance", invoice.balance_amount) + "</div>";
  }
  totals += "\n</div>\n";

  // The roll groups by rate alone even when the look shows HSN codes. The same flag must go to
  // tax_groups and tax_table, as the first column depends on how the rows were grouped.
  const bool taxes_by_hsn = look.show_hsn && !thermal;
  const std::vector<TaxGroup> groups = untaxed_bill ? std::vector<TaxGroup>() : tax_groups(invoice, taxes_by_hsn);
  std::string taxes;
  // A bill of supply has no groups, nor has a document without lines, and both leave out the whole
  // summary.
  if (!groups.empty()) taxes = (thermal ? tax_lines(invoice, groups) : tax_table(invoice, groups, taxes_by_hsn)) + "\n";
  // This test is narrower than supplier_side: a purchase order and a debit note go to a supplier
  // too, but the shop issues them, so they keep the signature block.
  const std::string sign = is_suppliers_document(invoice.doc_type)
                               ? std::string()
                               : "<div class=\"sign\"><div>For " + brand +
                                     "</div><div class=\"signline\">Authorised Signatory</div></div>\n";

  std::string notes;
  if (look.show_notes_terms) {
    std::string items;
    const std::string n = trimmed(invoice.notes);
    const std::string t = trimmed(invoice.terms);
    if (!n.empty()) items += "<div><strong>Notes:</strong> " + escape_html_lines(n) + "</div>";
    if (!t.empty()) items += "<div><strong>Terms:</strong> " + escape_html_lines(t) + "</div>";
    // The container has a top border of its own, so it is written only when there is a note or a
    // term to put in it.
    if (!items.empty()) notes = "<div class=\"notes\">" + items + "</div>";
  }
  // The shop's thanks belong on what it gives a customer, not on a record of
  // a supplier's papers.
  const std::string footer_text = supplier_side ? std::string() : trim_unicode(look.footer_text);
  const std::string footer =
      footer_text.empty() ? std::string() : "<div class=\"invoice-footer\">" + escape_html_lines(footer_text) + "</div>";

  std::string page;
  // Only an estimate to save reallocations: 10 lines reserve 8744 bytes, and a longer page simply
  // grows.
  page.reserve(6144 + invoice.lines.size() * 260);
  page += "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
  page += number;
  page += "</title>\n<style>\n";
  page += style_sheet(thermal ? "280px" : "720px", thermal ? "36px" : "64px");
  page += "\n</style></head><body><div class=\"wrap ";
  // This class switches on the .thermal rules of the style sheet; the width passed above has to be
  // chosen by the same flag.
  page += thermal ? "thermal" : "a4";
  page += "\">\n";
  // Must stay inside the wrap element: the mark is positioned absolutely, and .wrap is the
  // positioned box it is measured against. The style lets clicks through and the attribute hides
  // it from screen readers.
  if (reprinted) page += "<div class=\"reprinted\" aria-hidden=\"true\">Reprinted</div>";
  page += "\n<div class=\"head\">";
  page += head_block(shop, look);
  // The title needs no escaping, as document_title returns fixed texts only.
  page += "</div>\n<div class=\"doctitle\">" + title + "</div>\n";
  page += "<div class=\"docline\"><span class=\"docnum\">";
  page += number;
  page += "</span><span class=\"muted\">";
  page += muted;
  page += "</span></div>\n";
  page += reference;
  page += extra;
  page += parties;
  page += table;
  // Everything from the totals to the footer goes inside this block, so that its rule against a
  // break before it keeps it with the last item rows. The final append closes it and the wrap
  // element together.
  page += "<div class=\"closing\">";
  page += totals;
  page += taxes;
  page += notes;
  page += "\n";
  page += sign;
  page += footer;
  page += "</div>\n</div></body></html>";
  return page;
}

// Gathers what the page needs and leaves the layout to build_invoice_page. The invoice has to be
// read first, since it names the template, the party and the source document. Apart from a missing
// source, the first failed read ends the call with its error and no page is returned.
Result<RenderedPage> render_invoice_page(DbState& state, const std::string& invoice_id, bool thermal) {
  Invoice invoice = LG_TRY(get_invoice(state, invoice_id));
  BusinessProfile shop = LG_TRY(get_business_profile(state));
  InvoiceLook look = LG_TRY(load_invoice_look(state, invoice.template_id));
  // Either side can ask for the roll: passing false does not force the sheet when the look's own
  // format is thermal.
  const bool use_thermal = thermal || ascii_lower(look.format) == "thermal";
  // One earlier print is enough for the "Reprinted" mark. The count is only read here, so a caller
  // that records a print before rendering would mark the first copy as well.
  const int64_t count = LG_TRY(invoice_print_count(state, invoice_id));
  const std::optional<Party> party = LG_TRY(load_invoice_party(state, invoice));
  // The document a credit or debit note is issued against; none when it is gone.
  std::optional<Invoice> source;
  const std::string source_id = trimmed(invoice.source_doc_id);
  if (is_note(invoice.doc_type) && !source_id.empty()) {
    Result<Invoice> found = get_invoice(state, source_id);
    if (found.ok()) source = std::move(found.value());
    else if (found.error().kind != ErrorKind::NotFound) return found.error();
  }
  RenderedPage rendered;
  rendered.html = build_invoice_page(invoice, shop, look.config, use_thermal, count >= 1, party, source);
  rendered.thermal = use_thermal;
  // Plain text, not escaped like the values in the HTML; code that places it in markup has to
  // escape it first.
  rendered.running_head = trim_unicode(shop.name) + " \xC2\xB7 " + invoice.invoice_number + " \xC2\xB7 " +
                          display_date(invoice.invoice_date);
  return rendered;
}

Result<std::string> render_invoice_html(DbState& state, std::string invoice_id, bool thermal) {
  // Keeps the HTML and drops the rest, so a caller that needs the running head, or whether the
  // look turned the page into a roll, must use render_invoice_page.
  return LG_TRY(render_invoice_page(state, invoice_id, thermal)).html;
}

}  // namespace ledgora::commands
