/*
 * Names the three fields of OcrLine in one table, built on the first call and shared afterwards.
 */
#include "records/export_records.h"

namespace ledgora {

const RecordSpec<OcrLine>& OcrLine::spec() {
  using O = OcrLine;
  static const RecordSpec<O> s{
      "OcrLine", {field("item_name", &O::item_name), field("quantity", &O::quantity), field("price", &O::price)}};
  return s;
}

}  // namespace ledgora
