/*
 * Sets up restaurant data through the commands and replaces the system's lp with a shell script
 * that records its calls. FakeLp and the script communicate through files in one folder: behave()
 * writes the mode, the script writes numbered records, and the readers collect them. PATH and
 * TMPDIR are changed for the whole process, so nested FakeLp objects must be destroyed in reverse
 * order. The fixture's helpers answer ids or JSON that feed the next helper, for example floor to
 * table to order.
 */
#include "support/restaurant_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/uuid.h"

namespace ledgora::testing {

namespace {

// The raw string opens directly with #! because the kernel looks for it in the first two bytes.
// The empty for loop leaves the last argument, the job file, in $last. Records are written before
// the mode is acted on, so failing and hanging runs are recorded too. A second run with arguments
// -d, P and /tmp/x appends "-d|P|/tmp/x" to runs and writes job2 and mode2. A mode matching no
// case exits 0.
constexpr const char* kFakeLp = R"(#!/bin/sh
dir=$(dirname "$0")
n=$(($(cat "$dir/count" 2>/dev/null || echo 0) + 1))
echo $n > "$dir/count"
(IFS='|'; echo "$*") >> "$dir/runs"
for last; do :; done
cat "$last" > "$dir/job$n"
stat -c %a "$last" > "$dir/mode$n"
case $(cat "$dir/mode") in
  jam) printf '  paper jam \n' >&2; exit 2 ;;
  hang) sleep 30 ;;
  second_fails) if [ $n -eq 2 ]; then echo 'out of paper' >&2; exit 1; fi ;;
esac
exit 0
)";

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

FakeLp::FakeLp() {
  const std::string script = bin_.path() + "/lp";
  // The temporary stream is closed at the end of this statement, so the script is fully on disk
  // before it can be run.
  std::ofstream(script) << kFakeLp;
  ::chmod(script.c_str(), 0755);
  behave("ok");
  old_path_ = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin_.path() + ":" + old_path_).c_str(), 1);
  // Remembers whether TMPDIR existed at all, since an unset variable must be unset again and not
  // restored as empty.
  if (const char* t = getenv("TMPDIR")) {
    had_tmpdir_ = true;
    old_tmpdir_ = t;
  }
  setenv("TMPDIR", tmp_.path().c_str(), 1);
}

FakeLp::~FakeLp() {
  setenv("PATH", old_path_.c_str(), 1);
  if (had_tmpdir_) setenv("TMPDIR", old_tmpdir_.c_str(), 1);
  else unsetenv("TMPDIR");
}

// Replaces the mode for later runs but does not reset the count: "second_fails" means the second
// run since this object was made.
void FakeLp::behave(const std::string& mode) { std::ofstream(bin_.path() + "/mode") << mode; }

std::vector<std::string> FakeLp::runs() const {
  std::vector<std::string> out;
  std::istringstream in(slurp(bin_.path() + "/runs"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> FakeLp::jobs() const {
  std::vector<std::string> out;
  // The script numbers its files from 1, so the count of recorded runs gives the file names to
  // read.
  for (size_t i = 1; i <= runs().size(); ++i) out.push_back(slurp(bin_.path() + "/job" + std::to_string(i)));
  return out;
}

std::vector<std::string> FakeLp::modes() const {
  std::vector<std::string> out;
  for (size_t i = 1; i <= runs().size(); ++i) {
    // stat ends its output with a newline, which is stripped so that the mode compares equal to
    // plain text.
    std::string m = slurp(bin_.path() + "/mode" + std::to_string(i));
    while (!m.empty() && m.back() == '\n') m.pop_back();
    out.push_back(m);
  }
  return out;
}

std::vector<std::string> FakeLp::leftovers() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(tmp_.path())) out.push_back(e.path().filename().string());
  return out;
}

void RestaurantFixture::SetUp() { open_company("restaurant"); }

std::string RestaurantFixture::floor(const std::string& name, int64_t sort_order) {
  // The id is chosen here and sent along, so it can be returned without reading the reply.
  const std::string id = new_uuid_v4();
  ok("save_dining_floor", nlohmann::json{{"id", id}, {"name", name}, {"sortOrder", sort_order}}.dump());
  return id;
}

std::string RestaurantFixture::table(const std::string& name, const std::string& floor_id, int64_t sort_order) {
  const std::string id = new_uuid_v4();
  nlohmann::json args{{"id", id}, {"name", name}, {"sortOrder", sort_order}};
  // The key is left out for a table without a floor.
  if (!floor_id.empty()) args["floorId"] = floor_id;
  ok("save_dining_table", args.dump());
  return id;
}

std::string RestaurantFixture::order_for(const std::string& table_id) {
  return ok("get_or_open_dining_order", nlohmann::json{{"tableId", table_id}}.dump())["id"];
}

std::string RestaurantFixture::parcel() { return ok("open_service_order", R"({"orderType":"parcel"})")["id"]; }

nlohmann::json RestaurantFixture::line(const std::string& name, double qty, double price, double gst) {
  return {{"item_name", name}, {"quantity", qty}, {"price", price}, {"gst_rate", gst}};
}

nlohmann::json RestaurantFixture::save_lines(const std::string& order_id, const nlohmann::json& lines) {
  return ok("save_dining_order_lines", nlohmann::json{{"orderId", order_id}, {"lines", lines}}.dump());
}

void RestaurantFixture::kitchen_printer(const std::string& printer_name, int64_t copies) {
  // Inserts the row directly instead of through a command. Each call uses a new id, so a second
  // call adds another profile and does not replace the first.
  exec("INSERT INTO printer_profiles (id, name, printer_name, paper_size, copies, is_thermal, is_default, is_kot, "
       "created_at, updated_at) VALUES (?1, 'Kitchen', ?2, 'thermal_80', ?3, 1, 0, 1, 't', 't')",
       {new_uuid_v4(), printer_name, copies});
}

std::vector<std::string> RestaurantFixture::line_ids(const nlohmann::json& order) {
  std::vector<std::string> out;
  // Keeps the order of the lines in the JSON, so index 0 is the id of the first line.
  for (const auto& l : order["lines"]) out.push_back(l["id"]);
  return out;
}

}  // namespace ledgora::testing
