/*
 * Binds the scheduling structs to their JSON keys and row columns through field tables, each built
 * on first use and then shared. Table order fixes the written keys, the array positions and the
 * columns read_record takes, so a select read that way must change together with its table. No
 * entry has a default, so a decoded object may omit only optional members.
 */
#include "records/scheduling_records.h"

namespace ledgora {

const RecordSpec<WorkCenter>& WorkCenter::spec() {
  using W = WorkCenter;
  static const RecordSpec<W> s{"WorkCenter", {field("id", &W::id), field("name", &W::name),
                                              field("notes", &W::notes), field("is_active", &W::is_active)}};
  return s;
}

const RecordSpec<WorkCenterCapacity>& WorkCenterCapacity::spec() {
  using W = WorkCenterCapacity;
  static const RecordSpec<W> s{"WorkCenterCapacity",
                               {field("work_center_id", &W::work_center_id),
                                field("work_center_name", &W::work_center_name),
                                field("hours_per_day", &W::hours_per_day)}};
  return s;
}

// An array has to supply all 10 fields: one with 8 elements is refused when decoding reaches
// work_center_name at index 8.
const RecordSpec<ShopFloorOperation>& ShopFloorOperation::spec() {
  using O = ShopFloorOperation;
  static const RecordSpec<O> s{
      "ShopFloorOperation",
      {field("id", &O::id), field("order_id", &O::order_id), field("order_number", &O::order_number),
       field("finished_item_name", &O::finished_item_name), field("name", &O::name),
       field("sort_order", &O::sort_order), field("status", &O::status), field("work_center_id", &O::work_center_id),
       field("work_center_name", &O::work_center_name), field("worker_name", &O::worker_name)}};
  return s;
}

const RecordSpec<ScheduleEntry>& ScheduleEntry::spec() {
  using E = ScheduleEntry;
  static const RecordSpec<E> s{
      "ScheduleEntry",
      {field("id", &E::id), field("title", &E::title), field("order_id", &E::order_id),
       field("order_number", &E::order_number), field("work_center_id", &E::work_center_id),
       field("work_center_name", &E::work_center_name), field("operation_id", &E::operation_id),
       field("start_date", &E::start_date), field("end_date", &E::end_date),
       field("planned_minutes", &E::planned_minutes), field("notes", &E::notes),
       field("created_at", &E::created_at), field("updated_at", &E::updated_at)}};
  return s;
}

// Has the fields of ScheduleEntry without order_number, work_center_name, created_at and
// updated_at. Those keys are skipped as unknown if an object carries them. The array forms do not
// match: index 3 is work_center_id here but order_number in ScheduleEntry.
const RecordSpec<NewScheduleEntry>& NewScheduleEntry::spec() {
  using E = NewScheduleEntry;
  static const RecordSpec<E> s{
      "NewScheduleEntry",
      {field("id", &E::id), field("title", &E::title), field("order_id", &E::order_id),
       field("work_center_id", &E::work_center_id), field("operation_id", &E::operation_id),
       field("start_date", &E::start_date), field("end_date", &E::end_date),
       field("planned_minutes", &E::planned_minutes), field("notes", &E::notes)}};
  return s;
}

}  // namespace ledgora
