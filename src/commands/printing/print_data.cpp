// Print data and the settings rows of e-invoice status and e-way drafts;
// mark_invoice_printed, save_einvoice_status and list_eway_bills.
#include "commands/printing/print_data.h"

#include <algorithm>
#include <vector>

#include "base/clock.h"
#include "commands/billing/billing_commands.h"
#include "commands/printing/printing_commands.h"
#include "records/queries_printing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

using Look = std::tuple<std::string, std::string>;

// "updatedAt", else "createdAt", as text; "" when absent or not a string.
std::string draft_sort_key(const InJson& draft) {
  if (!draft.is_object()) return {};
  auto it = draft.find("updatedAt");
  // createdAt is used only when updatedAt is absent; an updatedAt that is not a string gives ""
  // without trying createdAt.
  if (it == draft.end()) it = draft.find("createdAt");
  if (it == draft.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

// A stored look that does not decode gives the default look instead of an error, so a bad template
// does not stop the printing.
BillLookConfig read_bill_look(std::string_view config_json) {
  auto read = decode_from_text<BillLookConfig>(config_json);
  return read.ok() ? std::move(read).value() : BillLookConfig{};
}

// Looks for the requested template, then the default one, then falls back to a default-built
// InvoiceLook, so having no template is not an error. A failed query is.
Result<InvoiceLook> load_invoice_look(DbState& state, const std::optional<std::string>& template_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<InvoiceLook> {
    std::optional<Look> row;
    if (template_id) {
      row = LG_TRY(db::query_optional_row(conn, sql::query_template_by_id, {*template_id},
                                          read_tuple<std::string, std::string>));
    }
    // Covers both cases: no template was asked for, or the one asked for has no row.
    if (!row) {
      row = LG_TRY(db::query_optional_row(conn, sql::query_default_template, {},
                                          read_tuple<std::string, std::string>));
    }
    if (!row) return InvoiceLook{};
    return InvoiceLook{std::get<0>(*row), read_bill_look(std::get<1>(*row))};
  });
}

Result<std::optional<PrinterProfile>> load_default_printer_profile(DbState& state) {
  return with_company_conn(state, [](db::Connection& conn) {
    return db::query_optional_row(conn, sql::query_default_printer_profile, {},
                                  [](const db::Row& r) { return read_record<PrinterProfile>(r); });
  });
}

// An invoice without a party id, or whose party is no longer found, gives an empty optional, so it
// can still be printed. Other errors are passed on, so that a database failure is not mistaken for
// a missing party.
Result<std::optional<Party>> load_invoice_party(DbState& state, const Invoice& invoice) {
  if (!invoice.party_id || invoice.party_id->empty()) return std::optional<Party>();
  auto party = get_party(state, *invoice.party_id);
  if (party.ok()) return std::optional<Party>(std::move(party).value());
  if (party.error().kind == ErrorKind::NotFound) return std::optional<Party>();
  return party.error();
}

Result<int64_t> invoice_print_count(DbState& state, const std::string& invoice_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<int64_t> {
    // A query that yields no value counts as 0 prints.
    return or_value(db::query_one_row(conn, sql::query_invoice_print_count, {invoice_id}, read_column0<int64_t>),
                    int64_t{0});
  });
}

Result<void> mark_invoice_printed(DbState& state, std::string invoice_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(db::execute(conn, sql::query_mark_invoice_printed, {invoice_id}));
    return {};
  });
}

// Stored as one JSON text in the printing settings, under "einvoice:" followed by the invoice id,
// so an invoice has one such key. The time is set here, not by the caller.
Result<void> store_einvoice_status(DbState& state, const std::string& invoice_id, const std::string& irn,
                                   const std::optional<std::string>& ack_no) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    OutJson status = OutJson::object();
    // Without an acknowledgement number the field is written as null rather than left out, so the
    // object has the same three fields either way.
    status["ack_no"] = ack_no ? OutJson(*ack_no) : OutJson(nullptr);
    status["at"] = now_rfc3339();
    status["irn"] = irn;
    LG_TRY(db::execute(conn, sql::query_upsert_printing_setting, {"einvoice:" + invoice_id, to_json_text(status)}));
    return {};
  });
}

Result<void> save_einvoice_status(DbState& state, std::string invoice_id, std::string irn,
                                  std::optional<std::string> ack_no) {
  return store_einvoice_status(state, invoice_id, irn, ack_no);
}

// Returns just the draft's "ewbNo", not the draft. No row, text that is not a JSON object, and a
// number missing or not stored as a string all give an empty optional, so a caller cannot tell
// these apart; only a failed query is an error.
Result<std::optional<std::string>> read_eway_draft(DbState& state, const std::string& key) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<std::optional<std::string>> {
    auto value = LG_TRY(db::query_optional_row(conn, sql::query_eway_draft_value, {key}, db::text0));
    if (!value) return std::optional<std::string>();
    InJson draft = parse_json_or_discarded(*value);
    if (draft.is_discarded() || !draft.is_object()) return std::optional<std::string>();
    auto it = draft.find("ewbNo");
    if (it == draft.end() || !it->is_string()) return std::optional<std::string>();
    return std::optional<std::string>(it->get<std::string>());
  });
}

Result<void> store_eway_draft(DbState& state, const std::string& key, const InJson& draft) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    // Compact output. The replace handler puts the replacement character in place of invalid
    // UTF-8, where the library's default handler would throw.
    LG_TRY(db::execute(conn, sql::query_upsert_printing_setting,
                       {key, draft.dump(-1, ' ', false, InJson::error_handler_t::replace)}));
    return {};
  });
}

Result<void> delete_eway_draft(DbState& state, const std::string& key) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    const int64_t deleted = LG_TRY(db::execute(conn, sql::query_delete_eway_draft, {key}));
    // The number of deleted rows is what shows whether the key existed, so deleting the same draft
    // twice gives this error the second time.
    if (deleted == 0) return AppError::invalid("draft not found");
    return {};
  });
}

// Reads the texts on the company connection first, then parses and sorts them after that call has
// returned. The result is an array of whole drafts, newest first.
Result<OutJson> list_eway_bills(DbState& state) {
  std::vector<std::string> values = LG_TRY(with_company_conn(state, [](db::Connection& conn) {
    return db::query_all_rows(conn, sql::next_eway_draft_value, {}, db::text0);
  }));
  std::vector<std::pair<std::string, InJson>> drafts;
  for (const std::string& text : values) {
    InJson draft = parse_json_or_discarded(text);
    // One unreadable row is left out instead of failing the whole list. Valid JSON that is not an
    // object stays in, with an empty sort key.
    if (draft.is_discarded()) continue;
    // The key is taken before the draft is moved into the list; within a single call the order of
    // the two would not be guaranteed.
    std::string key = draft_sort_key(draft);
    drafts.emplace_back(std::move(key), std::move(draft));
  }
  // Descending by text, which matches time order as long as the stamps share one format. Drafts
  // with an empty key come last, and equal keys keep the order of the query.
  std::stable_sort(drafts.begin(), drafts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  OutJson out = OutJson::array();
  // The sort key is dropped here; only the draft itself goes into the answer.
  for (const auto& [key, draft] : drafts) out.push_back(Codec<InJson>::encode(draft));
  return out;
}

}  // namespace ledgora::commands
