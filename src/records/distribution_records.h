// Records of distribution: godowns, trade schemes, item batches, stock
// transfers and van dispatches as the user enters them.
// Field tables are in distribution_records.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace ledgora {

// Fixed stores and vans share this type, told apart by godown_kind, so a van dispatch can name
// both its ends by godown id.
struct Godown {
  std::string id;  // empty for a new godown, but always given
  std::string name;
  // Absent and empty differ: as a db::Param an absent value stays NULL, while an empty string is
  // bound as text.
  std::optional<std::string> address;
  bool is_default = false;
  std::string godown_kind = "warehouse";  // "warehouse" or "van"
  static const RecordSpec<Godown>& spec();
};

// A quantity discount.
struct Scheme {
  std::string id, name;
  std::string scheme_type;  // "qty_discount"
  double min_qty = 0;
  double discount_pct = 0;  // 0 to 100
  // The two narrow the scheme independently: with item_id set and party_id absent it covers one
  // item for every party.
  std::optional<std::string> item_id, party_id;  // absent: every item / party
  std::optional<std::string> starts_on, ends_on;
  // A scheme built in code stays off until this is set.
  bool is_active = false;
  static const RecordSpec<Scheme>& spec();
};

// Holds one quantity for one godown at most, so a batch with 30 in one godown and 20 in another
// takes two records.
struct ItemBatch {
  std::string id, item_id;
  std::optional<std::string> item_name;  // filled when written, never stored
  std::string batch_no;
  std::optional<std::string> mfg_date, expiry_date, godown_id;
  std::optional<std::string> godown_name;  // filled when written, never stored
  double qty = 0;
  static const RecordSpec<ItemBatch>& spec();
};

struct NewStockTransferLine {
  std::string item_id;
  double qty = 0;
  static const RecordSpec<NewStockTransferLine>& spec();
};

// Only the notes can be absent. The ids and the date are plain strings, so one that was not filled
// in shows up as empty text.
struct NewStockTransfer {
  std::string from_godown_id, to_godown_id, transfer_date;
  std::optional<std::string> notes;
  std::vector<NewStockTransferLine> lines;
  static const RecordSpec<NewStockTransfer>& spec();
};

struct NewVanDispatchLine {
  std::string item_id;
  double qty_loaded = 0;
  static const RecordSpec<NewVanDispatchLine>& spec();
};

struct NewVanDispatch {
  std::string warehouse_godown_id, van_godown_id;
  std::optional<std::string> salesman, route_notes;
  std::string dispatch_date;
  std::optional<std::string> notes;
  std::vector<NewVanDispatchLine> lines;
  static const RecordSpec<NewVanDispatch>& spec();
};

// qty_returned starts at 0, so a line whose quantity is never set reads as nothing brought back.
struct CloseVanDispatchLine {
  std::string line_id;
  double qty_returned = 0;
  static const RecordSpec<CloseVanDispatchLine>& spec();
};

struct CloseVanDispatchInput {
  std::string dispatch_id;
  std::vector<CloseVanDispatchLine> lines;
  static const RecordSpec<CloseVanDispatchInput>& spec();
};

struct StockTransferLine {
  std::string id, item_id;
  std::optional<std::string> item_name;
  double qty = 0;
  static const RecordSpec<StockTransferLine>& spec();
};

struct StockTransfer {
  std::string id, transfer_number, from_godown_id;
  std::optional<std::string> from_godown_name;
  std::string to_godown_id;
  std::optional<std::string> to_godown_name;
  std::string transfer_date;
  std::optional<std::string> notes;
  std::vector<StockTransferLine> lines;  // by item name
  std::string created_at;
  static const RecordSpec<StockTransfer>& spec();
};

struct VanDispatchLine {
  std::string id, item_id;
  std::optional<std::string> item_name;
  // Both quantities are kept and their difference is not: with 40 loaded and 15 returned, the 25
  // that stayed out is for the reader to work out.
  double qty_loaded = 0, qty_returned = 0;
  static const RecordSpec<VanDispatchLine>& spec();
};

// status and closed_at are separate members and nothing in the type ties them, so code that
// changes one has to keep the other in step.
struct VanDispatch {
  std::string id, dispatch_number, warehouse_godown_id;
  std::optional<std::string> warehouse_godown_name;
  std::string van_godown_id;
  std::optional<std::string> van_godown_name;
  std::optional<std::string> salesman, route_notes;
  std::string dispatch_date;
  std::string status;  // "open" or "closed"
  std::optional<std::string> notes, closed_at;
  std::vector<VanDispatchLine> lines;  // by item name
  std::string created_at;
  static const RecordSpec<VanDispatch>& spec();
};

}  // namespace ledgora
