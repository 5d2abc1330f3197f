// Records of the shop floor: work centres and their capacity, operations
// on the floor, and the production schedule.
// Field tables are in scheduling_records.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"

namespace ledgora {

struct WorkCenter {
  std::string id, name;
  std::optional<std::string> notes;
  bool is_active = false;
  static const RecordSpec<WorkCenter>& spec();
};

struct WorkCenterCapacity {
  std::string work_center_id, work_center_name;
  double hours_per_day = 0;  // 8 when the centre has no capacity row
  static const RecordSpec<WorkCenterCapacity>& spec();
};

struct ShopFloorOperation {
  std::string id, order_id, order_number, finished_item_name, name;
  int64_t sort_order = 0;
  std::string status;
  std::optional<std::string> work_center_id, work_center_name, worker_name;
  static const RecordSpec<ShopFloorOperation>& spec();
};

struct ScheduleEntry {
  std::string id, title;
  std::optional<std::string> order_id, order_number, work_center_id, work_center_name, operation_id;
  std::string start_date, end_date;
  double planned_minutes = 0;
  std::optional<std::string> notes;
  std::string created_at, updated_at;
  static const RecordSpec<ScheduleEntry>& spec();
};

struct NewScheduleEntry {
  std::optional<std::string> id;  // absent for a new entry
  std::string title;
  std::optional<std::string> order_id, work_center_id, operation_id;
  std::string start_date, end_date;
  double planned_minutes = 0;
  std::optional<std::string> notes;
  static const RecordSpec<NewScheduleEntry>& spec();
};

}  // namespace ledgora
