#include "commands/printing/pdf_paper.h"

#include <algorithm>
#include <cstdio>

#include "base/ascii.h"
#include "base/text.h"

namespace ledgora::commands {

namespace {

// The thermal layout's width with the body's padding on both sides (CSS px).
constexpr double kThermalLayoutPx = 280 + 2 * 12;
constexpr double kPxPerMm = 96 / 25.4;
// The margin under the bill, 4 mm.
constexpr int kBottomMarginPx = 15;
// 200 inches, the largest page the PDF format's readers are held to; a
// longer bill goes on to further pages of this height.
constexpr int kTallestPagePx = 19200;

std::string roll_style(int roll_mm) {
  const double zoom = std::min(1.0, roll_mm * kPxPerMm / kThermalLayoutPx);
  char buf[160];
  std::snprintf(buf, sizeof buf, "<style>@page{size:%dmm 297mm;margin:0}", roll_mm);
  std::string style = buf;
  if (zoom < 1) {
    std::snprintf(buf, sizeof buf, "html{zoom:%.4f}", zoom);
    style += buf;
  }
  return style + "</style>";
}

std::string roll_script(int roll_mm) {
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "<script>addEventListener('load',function(){"
                "var h=Math.ceil(document.documentElement.getBoundingClientRect().height)+%d;"
                "var s=document.createElement('style');"
                "s.textContent='@page{size:%dmm '+Math.min(h,%d)+'px;margin:0}';"
                "document.head.appendChild(s)})</script>",
                kBottomMarginPx, roll_mm, kTallestPagePx);
  return buf;
}

// A4 sheets: the first carries the page's own head, the others the running
// head in their top margin; every sheet its number in the bottom margin.
std::string a4_style(std::string_view running_head) {
  constexpr const char* kMarginText = "font-family:Segoe UI,Arial,sans-serif;font-size:8pt;color:#766f62";
  std::string style = "<style>body{padding:0 6px;overflow:visible}@page{size:A4;margin:11mm 6mm 9mm 6mm;@top-left{content:\"";
  style += css_string_text(running_head);
  style += "\";";
  style += kMarginText;
  style += "}@bottom-right{content:\"Page \" counter(page) \" of \" counter(pages);";
  style += kMarginText;
  style += "}}@page:first{margin-top:7mm;@top-left{content:none}}</style>";
  return style;
}

}  // namespace

std::string css_string_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\22 "; break;
      case '\'': out += "\\27 "; break;
      case '<': out += "\\3C "; break;
      case '>': out += "\\3E "; break;
      case '\n': out += "\\A "; break;
      case '\r': break;
      default: out += c;
    }
  }
  return out;
}

int roll_width_mm(const std::optional<PrinterProfile>& profile) {
  if (profile && ascii_lower(trim_unicode(profile->paper_size)) == "thermal_58") return 58;
  return 80;
}

std::string page_on_paper(std::string_view page, bool thermal, int roll_mm, std::string_view running_head) {
  const std::string style = thermal ? roll_style(roll_mm) : a4_style(running_head);
  const std::string script = thermal ? roll_script(roll_mm) : std::string();
  std::string out(page);
  // The page's own text is escaped, so its first "</head>" and its last
  // "</body>" are the page's.
  const size_t body_end = out.rfind("</body>");
  if (body_end == std::string::npos) {
    out += script;
  } else {
    out.insert(body_end, script);
  }
  const size_t head_end = out.find("</head>");
  out.insert(head_end == std::string::npos ? 0 : head_end, style);
  return out;
}

}  // namespace ledgora::commands
