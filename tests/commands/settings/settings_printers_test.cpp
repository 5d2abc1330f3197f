// Printer profiles and the system printer list, through the dispatcher.
#include <sys/stat.h>

#include <fstream>

#include "base/clock.h"
#include "platform/printers.h"
#include "support/settings_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

class PrinterProfiles : public testing::SettingsFixture {
 protected:
  void SetUp() override {
    open_company();
    set_clock_for_tests([] { return TimePoint(std::chrono::seconds(1772359200)); });  // 2026-03-01T10:00:00Z
  }
  void TearDown() override { set_clock_for_tests({}); }

  json save(const json& profile) { return ok("save_printer_profile", json{{"profile", profile}}.dump()); }
  // "name:default,kot" for every profile, by name.
  std::string flags() {
    std::string out;
    for (const json& p : ok("list_printer_profiles")) {
      out += p["name"].get<std::string>() + ":" + (p["is_default"].get<bool>() ? "D" : "-") +
             (p["is_kot"].get<bool>() ? "K" : "-") + " ";
    }
    return out;
  }
};

TEST_F(PrinterProfiles, ANewProfileTakesItsDefaultsAndTheSaveTime) {
  json saved = save({{"name", "  Counter  "}});
  EXPECT_EQ(saved["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(saved, (json{{"id", saved["id"]},
                         {"name", "Counter"},
                         {"printer_name", nullptr},
                         {"paper_size", "A4"},
                         {"copies", 1},
                         {"is_thermal", false},
                         {"is_default", false},
                         {"is_kot", false}}));
  const std::string id = saved["id"];
  EXPECT_EQ(scalar("SELECT created_at || '|' || COALESCE(printer_name, 'NULL') || '|' || "
                   "COALESCE(updated_at, 'NULL') || '|' || COALESCE(sync_id, 'NULL') FROM printer_profiles"),
            "2026-03-01T10:00:00+00:00|NULL|NULL|NULL");

  // Any paper size and copy count are stored as given; an empty printer name stays text.
  json odd = save({{"name", "Odd"}, {"printer_name", ""}, {"paper_size", "Letter"}, {"copies", -3}});
  EXPECT_EQ(odd["printer_name"], "");
  EXPECT_EQ(odd["paper_size"], "Letter");
  EXPECT_EQ(odd["copies"], -3);
  EXPECT_EQ(save({{"name", "None"}, {"copies", 0}})["copies"], 0);
}

TEST_F(PrinterProfiles, DecodingRefusesWrongTypes) {
  struct Case {
    const char* profile;
    const char* reason;
  };
  const Case cases[] = {
      {R"({"id":"p1"})", "missing field `name`"},
      {R"({"name":"A","copies":2.0})", "invalid type: floating point `2.0`, expected i64"},
      {R"({"name":"A","is_default":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"name":"A","paper_size":null})", "invalid type: null, expected a string"},
      {R"(["","A"])", "invalid length 2, expected struct PrinterProfile with 8 elements"},
      {R"(["","A",null,"A4",1,false,false,false,true])", "invalid length 9, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(err("save_printer_profile", std::string(R"({"profile":)") + c.profile + "}"),
              std::string("invalid args `profile` for command `save_printer_profile`: ") + c.reason)
        << c.profile;
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM printer_profiles"), "0");
  // Three elements are enough in the array form.
  EXPECT_EQ(ok("save_printer_profile", R"({"profile":["","Array","EPSON"]})")["printer_name"], "EPSON");
}

TEST_F(PrinterProfiles, TheDefaultAndKitchenFlagsStayUniqueAndIndependent) {
  save({{"name", "A"}, {"is_default", true}});
  save({{"name", "B"}, {"is_kot", true}});
  EXPECT_EQ(flags(), "A:D- B:-K ");
  save({{"name", "C"}});  // neither flag: the others keep theirs
  EXPECT_EQ(flags(), "A:D- B:-K C:-- ");
  save({{"name", "D"}, {"is_default", true}});
  EXPECT_EQ(flags(), "A:-- B:-K C:-- D:D- ");
  json e = save({{"name", "E"}, {"is_default", true}, {"is_kot", true}});
  EXPECT_EQ(flags(), "A:-- B:-- C:-- D:-- E:DK ");

  // Deleting the default leaves the shop without one; an unknown id is no error.
  EXPECT_EQ(call("delete_printer_profile", json{{"id", e["id"]}}.dump()), R"({"ok":null})");
  EXPECT_EQ(call("delete_printer_profile", R"({"id":"nobody"})"), R"({"ok":null})");
  EXPECT_EQ(flags(), "A:-- B:-- C:-- D:-- ");
}

TEST_F(PrinterProfiles, AnUnknownIdChangesNothingEvenWithTheFlagsSet) {
  save({{"name", "A"}, {"is_default", true}, {"is_kot", true}});
  EXPECT_EQ(err("save_printer_profile", R"({"profile":{"id":"ghost","name":"G","is_default":true,"is_kot":true}})"),
            "database error: Query returned no rows");
  EXPECT_EQ(flags(), "A:DK ");
}

TEST_F(PrinterProfiles, AnEditKeepsTheStampsAndTheSyncMark) {
  json saved = save({{"name", "Counter"}});
  const std::string id = saved["id"];
  exec("UPDATE printer_profiles SET updated_at = 'U', sync_id = 'S' WHERE id = '" + id + "'");
  set_clock_for_tests([] { return TimePoint(std::chrono::seconds(1772445600)); });  // a day later
  json edited = save({{"id", id},
                      {"name", "Kitchen"},
                      {"printer_name", "TM-T82"},
                      {"paper_size", "thermal_80"},
                      {"copies", 2},
                      {"is_thermal", true},
                      {"is_kot", true}});
  EXPECT_EQ(edited, (json{{"id", id},
                          {"name", "Kitchen"},
                          {"printer_name", "TM-T82"},
                          {"paper_size", "thermal_80"},
                          {"copies", 2},
                          {"is_thermal", true},
                          {"is_default", false},
                          {"is_kot", true}}));
  EXPECT_EQ(scalar("SELECT created_at || '|' || updated_at || '|' || sync_id FROM printer_profiles"),
            "2026-03-01T10:00:00+00:00|U|S");
}

TEST_F(PrinterProfiles, ListedInByteOrderAndAnUnreadableKitchenMarkIsFalse) {
  for (const char* name : {"b", "A", "a"}) save({{"name", name}});
  exec("UPDATE printer_profiles SET is_kot = 'x' WHERE name = 'b'");
  json list = ok("list_printer_profiles");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "A");
  EXPECT_EQ(list[1]["name"], "a");
  EXPECT_EQ(list[2]["name"], "b");
  EXPECT_EQ(list[2]["is_kot"], false);
}

// A stand-in for lpstat: a shell script that answers the two listings.
class SystemPrinters : public testing::SettingsFixture {
 protected:
  void TearDown() override { platform::set_lpstat_program_for_tests(""); }

  void fake_lpstat(const std::string& on_e, const std::string& on_details, int e_exit = 0,
                   const std::string& e_stderr = "") {
    const std::string path = dir_.path() + "/lpstat";
    write(dir_.path() + "/e.out", on_e);
    write(dir_.path() + "/e.err", e_stderr);
    write(dir_.path() + "/details.out", on_details);
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "if [ \"$1\" = \"-e\" ]; then cat '" << dir_.path() << "/e.out'; cat '" << dir_.path()
           << "/e.err' >&2; exit " << e_exit << "; fi\n"
           << "[ \"$LC_ALL\" = C ] || { echo 'not the C locale' >&2; exit 3; }\n"
           << "cat '" << dir_.path() << "/details.out'\n";
    script.close();
    ::chmod(path.c_str(), 0755);
    platform::set_lpstat_program_for_tests(path);
  }
  static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  testing::TempDir dir_;
};

TEST_F(SystemPrinters, NoSchedulerMeansAnEmptyList) {
  // lpstat -e without a running CUPS prints nothing and succeeds.
  fake_lpstat("", "");
  EXPECT_EQ(call("list_system_printers"), R"({"ok":[]})");
}

TEST_F(SystemPrinters, PrintersAreNamedMarkedAndSorted) {
  fake_lpstat("b\nPDF\nZ\n",
              "printer b disabled since Mon 01 Jan 2024 -\n"
              "\treason unknown\n"
              "\tAlerts: paused offline-report\n"
              "printer PDF is idle.  enabled since Mon 01 Jan 2024\n"
              "\tAlerts: none\n"
              "printer Z now printing Z-12.  enabled since Mon 01 Jan 2024\n"
              "system default destination: Z\n"
              "device for b: socket://192.168.1.50:9100\n"
              "device for PDF: cups-pdf:/\n"
              "device for Z: smb://office:secret@fileserver/Z\n");
  json expected = json::array(
      {{{"name", "Z"}, {"driver_name", nullptr}, {"port_name", "smb://fileserver/Z"}, {"status", "Printing"},
        {"is_default", true}, {"is_offline", false}, {"is_virtual", false}},
       {{"name", "PDF"}, {"driver_name", nullptr}, {"port_name", "cups-pdf:/"}, {"status", "Idle"},
        {"is_default", false}, {"is_offline", false}, {"is_virtual", true}},
       {{"name", "b"}, {"driver_name", nullptr}, {"port_name", "socket://192.168.1.50:9100"}, {"status", "Offline"},
        {"is_default", false}, {"is_offline", true}, {"is_virtual", false}}});
  EXPECT_EQ(ok("list_system_printers"), expected);
}

TEST_F(SystemPrinters, FailuresOfLpstat) {
  fake_lpstat("", "", 1, "  lpstat: Unable to connect to server\n");
  EXPECT_EQ(err("list_system_printers"), "io error: could not list printers: lpstat: Unable to connect to server");
  platform::set_lpstat_program_for_tests(dir_.path() + "/no-such-program");
  EXPECT_EQ(err("list_system_printers"), "io error: could not list printers: No such file or directory");
}

}  // namespace
}  // namespace ledgora
