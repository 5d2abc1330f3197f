/*
 * Describes the bill layout settings and the result of a print, in the same kind of field table as
 * the other records. The settings carry fallbacks; the print result does not.
 */
#include "records/printing_records.h"

namespace ledgora {

const RecordSpec<BillLookConfig>& BillLookConfig::spec() {
  using B = BillLookConfig;
  // With true as the fallback, a stored configuration that lacks a key, say show_hsn, still shows
  // that part. A new switch added with false would instead start hidden for existing
  // configurations.
  static const RecordSpec<B> s{"BillLookConfig",
                               {field("show_logo", &B::show_logo, true),
                                field("show_contact", &B::show_contact, true),
                                field("show_party_gstin", &B::show_party_gstin, true),
                                field("show_hsn", &B::show_hsn, true),
                                field("show_salesman", &B::show_salesman, true),
                                field("show_notes_terms", &B::show_notes_terms, true),
                                field("show_paid_balance", &B::show_paid_balance, true),
                                field("footer_text", &B::footer_text, std::string("Thank you for your business."))}};
  return s;
}

const RecordSpec<PrintResult>& PrintResult::spec() {
  using P = PrintResult;
  static const RecordSpec<P> s{"PrintResult",
                               {field("printed", &P::printed), field("message", &P::message),
                                field("suggested_filename", &P::suggested_filename)}};
  return s;
}

}  // namespace ledgora
