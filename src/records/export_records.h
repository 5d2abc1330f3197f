// Records of the exports: the purchase line read from OCR text. Field tables
// are in export_records.cpp.
#pragma once

#include <string>

#include "records/record.h"

namespace ledgora {

// One purchase line of a supplier's bill; written only.
struct OcrLine {
  std::string item_name;
  double quantity = 0, price = 0;  // both above 0
  static const RecordSpec<OcrLine>& spec();
};

}  // namespace ledgora
