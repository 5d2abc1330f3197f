// save_invoice_pdf_to: the invoice page printed to a PDF file by a headless
// Chromium, on the paper of its layout (pdf_paper.h). Only a file the browser
// wrote in this run counts as success: a file left at the path before is
// removed first.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/text.h"
#include "base/utf8.h"
#include "commands/billing/billing_commands.h"
#include "commands/printing/invoice_page.h"
#include "commands/printing/page_text.h"
#include "commands/printing/pdf_paper.h"
#include "commands/printing/print_data.h"
#include "commands/printing/print_files.h"
#include "commands/printing/printing_commands.h"
#include "platform/process.h"
#include "records/queries_settings.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

namespace fs = std::filesystem;

// Turns one stored document into a PDF on disk by handing a temporary HTML page to an external
// browser process. The page is rendered and put on its paper size first, then the browser is
// located, and after that the target's folder and any old file are touched, so an early failure
// leaves an existing PDF alone. The path helpers settle the final file name before rendering
// starts. The document is marked printed last, once the output file has been seen on disk.
constexpr const char* kChromiumEnv = "LEDGORA_CHROMIUM";
constexpr const char* kChromiumSetting = "chromium_path";
constexpr const char* kNoBrowser =
    "Chromium not found — install Chromium or set a physical printer in Settings → Printers";

// stat follows symbolic links, so a link to a browser binary passes; the regular-file test keeps
// out directories, which often carry the execute bit too.
bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    // An empty PATH entry means the current directory, as in a shell: "/usr/bin::/bin" tries
    // "./name" second. When no colon is left, find returns npos, substr takes the whole rest, and
    // the loop ends after that entry.
    const size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// The override (environment, then the company setting), then the usual names.
Result<std::optional<std::string>> find_chromium(DbState& state) {
  if (const char* env = std::getenv(kChromiumEnv); env && *env) {
    // An override that is not an executable file is passed over without an error, and the search
    // goes on with the company setting and then the usual names.
    if (is_executable_file(env)) return std::optional<std::string>(env);
  }
  auto setting = LG_TRY(with_company_conn(state, [](db::Connection& conn) -> Result<std::optional<std::string>> {
    return or_value(db::query_optional_row(conn, sql::query_setting_value, {kChromiumSetting}, db::text0),
                    std::optional<std::string>());
  }));
  if (setting) {
    const std::string path = trim_unicode(*setting);
    if (!path.empty() && is_executable_file(path)) return std::optional<std::string>(path);
  }
  for (const char* name : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
    if (auto found = find_on_path(name)) return found;
  }
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/snap/bin/chromium"}) {
    if (is_executable_file(path)) return std::optional<std::string>(path);
  }
  // An empty optional means that no browser was found, which is a normal result here; an error
  // comes back when reading the setting fails.
  return std::optional<std::string>();
}

// The chosen path with the extension "pdf", and a file name when it has none.
std::string pdf_path_for(const std::string& chosen, const std::string& invoice_number) {
  std::string path = trim_unicode(chosen);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // With no usable name the document number supplies one: "" gives "<stem>.pdf" in the working
  // directory, ".." gives "../<stem>.pdf" and "/" gives "/<stem>.pdf".
  if (name.empty() || name == "." || name == ".." || path == "/") {
    std::string base = path == "/" ? std::string("/") : (name.empty() ? folder : path + "/");
    return base + safe_file_stem(invoice_number) + ".pdf";
  }
  const size_t dot = name.rfind('.');
  // A leading dot marks a hidden file and not an extension, so ".bill" becomes ".bill.pdf".
  // Otherwise the last extension is replaced: "bill.txt" becomes "bill.pdf", while "bill.PDF"
  // stays as it is.
  if (dot == std::string::npos || dot == 0) {
    name += ".pdf";
  } else if (!(name.size() - dot - 1 == 3 && ascii_iequals(std::string_view(name).substr(dot + 1), "pdf"))) {
    name = name.substr(0, dot) + ".pdf";
  }
  return folder + name;
}

std::string pdf_stem(const std::string& pdf_path) {
  std::string name = fs::path(pdf_path).stem().string();
  return name.empty() ? std::string("invoice") : safe_file_stem(name);
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<std::string> save_invoice_pdf_to(DbState& state, std::string invoice_id, std::string path) {
  const Invoice invoice = LG_TRY(get_invoice(state, invoice_id));
  const std::optional<PrinterProfile> profile = LG_TRY(load_default_printer_profile(state));
  // Without a default printer profile the thermal layout is asked for. The renderer may still
  // choose thermal when it was not asked to, so the paper below follows rendered.thermal and not
  // this flag.
  const bool thermal = !profile || profile->is_thermal;
  const std::string pdf = pdf_path_for(path, invoice.invoice_number);
  const RenderedPage rendered = LG_TRY(render_invoice_page(state, invoice_id, thermal));
  const std::string page = page_on_paper(rendered.html, rendered.thermal, roll_width_mm(profile), rendered.running_head);

  const std::optional<std::string> browser = LG_TRY(find_chromium(state));
  if (!browser) return AppError::io(kNoBrowser);

  const fs::path parent = fs::path(pdf).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return AppError::io(ec.message());
  }
  // The old file must go before the browser starts, because the check after the run takes any
  // regular file at this path as the new PDF. ENOENT just means there was nothing to replace.
  if (::unlink(pdf.c_str()) != 0 && errno != ENOENT) {
    return AppError::io(std::string("could not replace the earlier PDF: ") + std::strerror(errno));
  }

  const TempPrintFile html =
      LG_TRY(TempPrintFile::write("ledgora_print_" + pdf_stem(pdf) + "_", ".html", page, "could not write invoice html"));

  std::vector<std::string> argv{*browser, "--headless=new", "--disable-gpu", "--no-pdf-header-footer"};
  // Chromium refuses to start as root while its sandbox is on.
  if (::geteuid() == 0) argv.push_back("--no-sandbox");
  argv.push_back("--print-to-pdf=" + pdf);
  argv.push_back(file_url(html.path()));
  platform::ProcessOptions options;
  options.timeout = helper_timeout();
  auto run = platform::run_process(argv, options);
  if (!run.ok()) return AppError::io("failed to create PDF: " + run.error().message);
  const platform::ProcessResult& done = run.value();
  // A browser stopped by the timeout may have left a partly written PDF, so it is deleted before
  // the error is returned.
  if (done.timed_out) {
    ::unlink(pdf.c_str());
    return AppError::io("PDF was not created: the browser did not finish in time");
  }
  // Success is judged by the file and not by the exit status; the browser's error output becomes
  // the message, made valid UTF-8 first.
  if (!is_regular_file(pdf)) return AppError::io("PDF was not created: " + trim_unicode(utf8_lossy(done.err)));

  // If this step fails the caller gets an error although the PDF is already on disk.
  LG_TRY(mark_invoice_printed(state, invoice_id));
  return "Saved " + pdf;
}

}  // namespace ledgora::commands
