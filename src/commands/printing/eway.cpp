// create_eway_bill and delete_eway_bill: local e-way bill drafts kept in
// `settings` under "eway:" and the invoice id. Nothing is submitted.
#include <cmath>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/billing/billing_commands.h"
#include "commands/printing/print_data.h"
#include "commands/printing/print_files.h"
#include "commands/printing/printing_commands.h"

namespace ledgora::commands {

namespace {

// Stored inside each draft, so the notice stays with the data wherever the draft is shown.
constexpr const char* kDraftNote =
    "Local draft only — file this on the NIC e-way portal yourself. Ledgora does not submit live.";

// Missing and blank input both become null. text_or_null below differs: it keeps a present text as
// it is, even an empty one.
InJson trimmed_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  std::string t = trim_unicode(*text);
  if (t.empty()) return nullptr;
  return t;
}

InJson text_or_null(const std::optional<std::string>& text) { return text ? InJson(*text) : InJson(nullptr); }

// JSON has no form for NaN or infinity, so these become null.
InJson json_number(double value) { return std::isfinite(value) ? InJson(value) : InJson(nullptr); }

}  // namespace

// Saving again for the same invoice rebuilds the draft from the current invoice and the new input,
// but keeps the number already given.
Result<OutJson> create_eway_bill(DbState& state, EWayBillInput input) {
  const std::string vehicle = trim_unicode(input.vehicle_no);
  if (vehicle.empty()) return AppError::invalid("vehicle number is required");
  const Invoice invoice = LG_TRY(get_invoice(state, input.invoice_id));
  // delete_eway_bill builds its key the same way; change both together, or drafts can no longer be
  // deleted.
  const std::string key = "eway:" + invoice.id;
  const std::optional<std::string> kept = LG_TRY(read_eway_draft(state, key));
  // A new number is "EWB" and 12 upper-case hex digits, 15 characters in all, made locally at
  // random.
  const std::string number = kept ? *kept : "EWB" + ascii_upper(uuid_hex32().substr(0, 12));

  InJson draft = InJson::object();
  draft["ewbNo"] = number;
  draft["invoiceId"] = invoice.id;
  draft["invoiceNumber"] = invoice.invoice_number;
  draft["invoiceDate"] = invoice.invoice_date;
  draft["partyName"] = text_or_null(invoice.party_name);
  draft["partyGstin"] = text_or_null(invoice.party_gstin);
  draft["vehicleNo"] = vehicle;
  draft["transporterName"] = trimmed_or_null(input.transporter_name);
  draft["distanceKm"] = input.distance_km ? json_number(*input.distance_km) : InJson(nullptr);
  draft["fromPlace"] = trimmed_or_null(input.from_place);
  draft["toPlace"] = trimmed_or_null(input.to_place);
  draft["grandTotal"] = json_number(invoice.grand_total);
  // A strict comparison: 49999.99 is below the threshold, 50000.00 is not.
  draft["belowThreshold"] = invoice.grand_total < 50000.0;
  draft["status"] = "draft";
  draft["createdAt"] = now_rfc3339();
  draft["updatedAt"] = now_rfc3339();
  draft["note"] = kDraftNote;

  LG_TRY(store_eway_draft(state, key, draft));
  return Codec<InJson>::encode(draft);
}

Result<void> delete_eway_bill(DbState& state, std::string invoice_id) {
  // Trimmed first, so an id of blanks is refused instead of addressing the bare "eway:" key.
  const std::string id = trim_unicode(invoice_id);
  if (id.empty()) return AppError::invalid("invoice id required");
  return delete_eway_draft(state, "eway:" + id);
}

}  // namespace ledgora::commands
