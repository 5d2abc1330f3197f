// Records of the restaurant, distribution and manufacturing wings and of
// sync results: defaults, required keys, array lengths, nested lines and
// the written forms.
#include <gtest/gtest.h>

#include "records/restaurant_records.h"
#include "records/distribution_records.h"
#include "records/manufacturing_records.h"
#include "records/sync_records.h"
#include "record_test_util.h"

namespace ledgora {
namespace {

using testing::decode_error;
using testing::decode_ok;
using testing::encode_text;
using testing::encoded_keys;
using testing::ErrorCase;

// Gives the decoder only item_name, so the other values checked come from its defaults: empty
// text, quantity 1, zero amounts, false flags and optional fields without a value.
TEST(WingRecords, DiningOrderLine) {
  DiningOrderLine l = decode_ok<DiningOrderLine>(R"({"item_name":"Dosa"})");
  EXPECT_EQ(l.id, "");
  EXPECT_FALSE(l.item_id || l.variant_id || l.variant_name || l.addons_json);
  EXPECT_EQ(l.quantity, 1.0);
  EXPECT_EQ(l.unit, "");
  EXPECT_EQ(l.price + l.gst_rate, 0.0);
  EXPECT_FALSE(l.kot_sent || l.voided);
  EXPECT_EQ(l.sort_order, 0);
  // In the array form values are matched by position: item_name is the third slot, so three
  // elements are the shortest array accepted and the later slots take the same defaults as absent
  // keys.
  DiningOrderLine three = decode_ok<DiningOrderLine>(R"(["", null, "Dosa"])");
  EXPECT_EQ(three.quantity, 1.0);
  EXPECT_EQ(decode_ok<DiningOrderLine>(R"({"item_name":"Dosa","quantity":2})").quantity, 2.0);

  // A default covers an absent key only. A null for unit is refused although leaving unit out
  // gives an empty string, and numbers are not bent to fit: 2.5 is no i64 and 1 is no boolean. Two
  // elements end before item_name, which has no default, so that case reports the length instead
  // of a missing field.
  const ErrorCase cases[] = {
      {R"(["", null])", "invalid length 2, expected struct DiningOrderLine with 13 elements"},
      {R"({"item_name":"Dosa","sort_order":2.5})", "invalid type: floating point `2.5`, expected i64"},
      {R"({"item_name":"Dosa","unit":null})", "invalid type: null, expected a string"},
      {R"({"item_name":"Dosa","kot_sent":1})", "invalid type: integer `1`, expected a boolean"},
      {R"("Dosa")", "invalid type: string \"Dosa\", expected struct DiningOrderLine"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error<DiningOrderLine>(c.json), c.want) << c.json;
}

// Sets fields that may be left out against those that must be present, for three records that
// share the same decoding rules.
TEST(WingRecords, GodownsSchemesBatches) {
  EXPECT_EQ(decode_ok<Godown>(R"({"id":"","name":"Main","is_default":false})").godown_kind, "warehouse");
  // Four of five slots are filled, so godown_kind, the last one, falls back to its default; the
  // null before is_default is accepted.
  EXPECT_EQ(decode_ok<Godown>(R"(["", "Main", null, true])").godown_kind, "warehouse");
  Scheme s = decode_ok<Scheme>(
      R"({"id":"","name":"Ten+","scheme_type":"qty_discount","min_qty":10,"discount_pct":5,"is_active":true})");
  EXPECT_EQ(s.min_qty, 10.0);
  EXPECT_FALSE(s.item_id || s.party_id || s.starts_on || s.ends_on);
  ItemBatch b = decode_ok<ItemBatch>(R"({"id":"","item_id":"i1","batch_no":"B1","qty":4})");
  EXPECT_FALSE(b.item_name || b.godown_name);

  // An empty id is a valid value but a missing id is not. The three-element array stops just
  // before is_default, which is required.
  const ErrorCase godown_cases[] = {
      {R"({"name":"Main","is_default":true})", "missing field `id`"},
      {R"({"id":"","name":"Main","is_default":true,"godown_kind":null})", "invalid type: null, expected a string"},
      {R"(["", "Main", null])", "invalid length 3, expected struct Godown with 5 elements"},
  };
  for (const auto& c : godown_cases) EXPECT_EQ(decode_error<Godown>(c.json), c.want) << c.json;
  EXPECT_EQ(decode_error<Scheme>(R"({"id":"","name":"S","scheme_type":"q","discount_pct":5,"is_active":true})"),
            "missing field `min_qty`");
  EXPECT_EQ(decode_error<Scheme>(R"({"id":"","name":"S","scheme_type":"q","min_qty":1,"discount_pct":5})"),
            "missing field `is_active`");
  // Nine elements reach everything but is_active in the tenth slot. The nulls fill the optional
  // slots before it, yet they cannot stand in for the required last one.
  EXPECT_EQ(decode_error<Scheme>(R"(["", "S", "q", 1, 5, null, null, null, null])"),
            "invalid length 9, expected struct Scheme with 10 elements");
  EXPECT_EQ(decode_error<ItemBatch>(R"({"id":"","item_id":"i1","batch_no":"B1"})"), "missing field `qty`");

  // Writing is not the mirror of the input: optional fields that were absent come out as null, and
  // the whole number 10 comes out as 10.0 because the field is floating point. The full text also
  // pins the order of the keys.
  EXPECT_EQ(encode_text(s), R"({"id":"","name":"Ten+","scheme_type":"qty_discount","min_qty":10.0,)"
                            R"("discount_pct":5.0,"item_id":null,"party_id":null,"starts_on":null,"ends_on":null,)"
                            R"("is_active":true})");
}

// Checks that the rules for records hold one level down, for the lines nested in a transfer or
// dispatch.
TEST(WingRecords, TransfersDispatchesAndTheirLines) {
  // One list mixes both forms, an array line and a keyed line, so the form is chosen for each line
  // separately.
  NewStockTransfer t = decode_ok<NewStockTransfer>(
      R"({"from_godown_id":"g1","to_godown_id":"g2","transfer_date":"2024-05-01",)"
      R"("lines":[["i1", 2], {"item_id":"i2","qty":1.5}]})");
  ASSERT_EQ(t.lines.size(), 2u);
  EXPECT_EQ(t.lines[0].qty, 2.0);
  EXPECT_EQ(t.lines[1].item_id, "i2");
  // An empty list is a valid value for lines; leaving the key out is an error, as the first case
  // below shows.
  EXPECT_TRUE(decode_ok<NewStockTransfer>(
                  R"({"from_godown_id":"g1","to_godown_id":"g2","transfer_date":"d","lines":[]})")
                  .lines.empty());
  EXPECT_TRUE(decode_ok<CloseVanDispatchInput>(R"({"dispatch_id":"v1","lines":[]})").lines.empty());
  // The item_name beside the quantity must not make the line fail to decode.
  NewVanDispatch v = decode_ok<NewVanDispatch>(
      R"({"warehouse_godown_id":"w","van_godown_id":"v","dispatch_date":"d",)"
      R"("lines":[{"item_id":"i","qty_loaded":3,"item_name":"shown"}]})");
  EXPECT_EQ(v.lines.at(0).qty_loaded, 3.0);

  // A line array that is too long is refused with a different message from one that is too short:
  // two values are expected here, and the third triggers it.
  const ErrorCase cases[] = {
      {R"({"from_godown_id":"g1","to_godown_id":"g2","transfer_date":"d"})", "missing field `lines`"},
      {R"({"from_godown_id":"g1","to_godown_id":"g2","transfer_date":"d","lines":[["i1", 2, 3]]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"from_godown_id":"g1","to_godown_id":"g2","transfer_date":"d","lines":["i1"]})",
       "invalid type: string \"i1\", expected struct NewStockTransferLine"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error<NewStockTransfer>(c.json), c.want) << c.json;
  // The message of a bad nested line comes through unchanged, without naming the list or the
  // position of the line.
  EXPECT_EQ(decode_error<NewVanDispatch>(
                R"({"warehouse_godown_id":"w","van_godown_id":"v","dispatch_date":"d","lines":[{"item_id":"i"}]})"),
            "missing field `qty_loaded`");
  EXPECT_EQ(decode_error<CloseVanDispatchInput>(R"(["v1"])"),
            "invalid length 1, expected struct CloseVanDispatchInput with 2 elements");
}

TEST(WingRecords, ManufacturingInputs) {
  // For an optional number an explicit null means no value, while 250 below is read as 250.0. The
  // comparison there also proves presence, since an empty optional never equals a number.
  ReceiveJobWorkInput none = decode_ok<ReceiveJobWorkInput>(R"({"job_id":"j","processing_charge":null,"lines":[]})");
  EXPECT_FALSE(none.processing_charge.has_value());
  EXPECT_EQ(decode_ok<ReceiveJobWorkInput>(R"({"job_id":"j","processing_charge":250,"lines":[]})").processing_charge,
            250.0);
  EXPECT_EQ(decode_ok<NewScheduleEntry>(
                R"({"title":"Cut","start_date":"2024-05-01","end_date":"2024-05-02","planned_minutes":90.5})")
                .planned_minutes,
            90.5);
  EXPECT_EQ(decode_error<NewScheduleEntry>(R"({"title":"Cut","start_date":"2024-05-01","end_date":"2024-05-02"})"),
            "missing field `planned_minutes`");
  EXPECT_EQ(decode_error<NewProductionOrder>(R"({"finished_item_id":"f","qty_planned":5})"),
            "missing field `order_date`");
  // The same three values that have names in the keyed form are not enough by position: the
  // decoder still needs a fourth slot and reports the three it found.
  EXPECT_EQ(decode_error<NewProductionOrder>(R"(["f", 5, "2024-05-01"])"),
            "invalid length 3, expected struct NewProductionOrder with 8 elements");
  // A number in quotes is not converted, even inside a line.
  EXPECT_EQ(decode_error<NewJobWorkOrder>(R"({"party_id":"p","lines":[{"item_id":"i","qty_sent":"2"}]})"),
            "invalid type: string \"2\", expected f64");
}

TEST(WingRecords, WrittenRecordsCarryEveryKey) {
  // Only two texts are set; the order inside stays at its defaults and must still be written as a
  // full object, its empty lists as arrays and not as null.
  ScanResult scan;
  scan.action = "issue";
  scan.message = "issued";
  OutJson out = encode_record(scan);
  ASSERT_TRUE(out["order"].is_object());
  EXPECT_EQ(out["order"].size(), 27u);
  EXPECT_TRUE(out["order"]["lines"].is_array());
  EXPECT_TRUE(out["order"]["operations"].is_array());
  // Comparing whole vectors checks the order of the keys as well as their presence, so moving a
  // member fails here too.
  EXPECT_EQ(encoded_keys(ManufacturingDashboard{}),
            (std::vector<std::string>{"open_mo_count", "in_progress_count", "today_produced_qty", "low_raw_count",
                                      "open_orders", "low_raw_items"}));

  DiningLayout layout;
  // The values follow member order: sort order 0, four tables, one occupied, as the expected text
  // shows.
  layout.floors.push_back({"f1", "Ground", 0, 4, 1});
  EXPECT_EQ(encode_text(layout),
            R"({"floors":[{"id":"f1","name":"Ground","sort_order":0,"table_count":4,"occupied_count":1}],)"
            R"("active_floor_id":null,"tables":[]})");
  EXPECT_EQ(encoded_keys(KotResult{}), (std::vector<std::string>{"order", "printed", "message"}));
  EXPECT_EQ(encoded_keys(DiningOrder{}).back(), "lines");

  // Sets one counter and leaves the rest alone, to show that unset texts are written as empty
  // strings and that every counter keeps its key.
  SyncResult r;
  r.ok = true;
  r.message = "sync started";
  r.pushed.parties = 3;
  OutJson sync = encode_record(r);
  EXPECT_EQ(encoded_keys(r),
            (std::vector<std::string>{"ok", "message", "organization_id", "pushed", "pulled", "cursor"}));
  EXPECT_EQ(sync["organization_id"], "");
  EXPECT_EQ(sync["cursor"], "");
  // The count together with the first and last key pins the set of counters without listing them;
  // a counter added to the record changes this number.
  EXPECT_EQ(sync["pushed"].size(), 29u);
  EXPECT_EQ(sync["pushed"].begin().key(), "parties");
  EXPECT_EQ(sync["pushed"]["parties"], 3);
  EXPECT_EQ(encoded_keys(r.pushed).back(), "work_center_capacities");

  // Seven values in member order. The distinct ones, 10, 2.5 and 12.5, would appear under the
  // wrong key if members were swapped.
  BomCosting c{"f1", 10, 2.5, 0, 0, 0, 12.5};
  EXPECT_EQ(encode_text(c), R"({"finished_item_id":"f1","labour_per_unit":10.0,"overhead_per_unit":2.5,)"
                            R"("material_per_unit":0.0,"nested_labour_per_unit":0.0,"nested_overhead_per_unit":0.0,)"
                            R"("standard_per_unit":12.5})");
}

}  // namespace
}  // namespace ledgora
