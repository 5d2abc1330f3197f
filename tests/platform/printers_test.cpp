// Reading lpstat's listings into the printer list, and its order.
#include "platform/printers.h"

#include <gtest/gtest.h>

namespace ledgora::platform {
namespace {

// "name:status:flags" per printer, flags D(efault) O(ffline) V(irtual).
std::string summary(const std::vector<SystemPrinter>& printers) {
  std::string out;
  for (const SystemPrinter& p : printers) {
    out += p.name + ":" + p.status + ":" + (p.is_default ? "D" : "") + (p.is_offline ? "O" : "") +
           (p.is_virtual ? "V" : "") + " ";
  }
  return out;
}

TEST(LpstatListing, StatesFlagsAndOrder) {
  struct Case {
    const char* name;
    const char* destinations;
    const char* details;
    const char* expected;
  };
  const Case cases[] = {
      {"nothing", "", "", ""},
      {"only blank lines", "\n  \n", "no system default destination\n", ""},
      {"one idle printer", "Counter\n", "printer Counter is idle.  enabled since Mon 01 Jan 2024\n",
       "Counter:Idle: "},
      {"holding new jobs is idle", "A\n", "printer A is holding new jobs.  enabled since x\n", "A:Idle: "},
      {"printing", "A\n", "printer A now printing A-7.  enabled since x\n", "A:Printing: "},
      {"disabled is stopped", "A\n", "printer A disabled since x -\n\treason unknown\n", "A:Stopped: "},
      {"an offline alert", "A\n", "printer A is idle.  enabled since x\n\tAlerts: offline-report\n", "A:Offline:O "},
      {"stopped and offline", "A\n", "printer A disabled since x -\n\tAlerts: paused offline-error\n",
       "A:Offline:O "},
      {"no state known", "Net\n", "", "Net:Available: "},
      {"the example of three",
       "b\nPDF\nZ\n",
       "printer b is idle.  enabled since x\n\tAlerts: offline-report\nprinter PDF is idle.  enabled since x\n"
       "printer Z is idle.  enabled since x\nsystem default destination: Z\n",
       "Z:Idle:D PDF:Idle:V b:Offline:O "},
      {"names compared lower-cased", "epson\nCanon\n", "", "Canon:Available: epson:Available: "},
      {"virtual names",
       "Microsoft Print to PDF\nXPS_Writer\nOneNote\nFax\nEPSON_TM-T82_Receipt\n", "",
       "EPSON_TM-T82_Receipt:Available: Fax:Available:V Microsoft Print to PDF:Available:V OneNote:Available:V "
       "XPS_Writer:Available:V "},
      {"names trimmed and deduplicated", "  Back  \nBack\n", "printer Back is idle.  enabled\n", "Back:Idle: "},
      {"a queue that -e left out still counts", "A\n", "printer A is idle.  x\nprinter B is idle.  x\n",
       "A:Idle: B:Idle: "},
      {"an instance takes its queue's state", "A\nA/draft\n",
       "printer A disabled since x -\nsystem default destination: A/draft\n", "A/draft:Stopped:D A:Stopped: "},
      {"ties keep the listing's order", "x\nX\n", "", "x:Available: X:Available: "},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(parse_lpstat(c.destinations, c.details)), c.expected) << c.name;
}

TEST(LpstatListing, DevicePortsWithoutCredentials) {
  auto printers = parse_lpstat("A\nB\nC\n",
                               "device for A: usb://EPSON/TM-T82?serial=X1\n"
                               "device for B: smb://user:pa%40ss@server/queue\n"
                               "device for C: ipp://admin@10.0.0.9:631/ipp/print\n");
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].port_name, "usb://EPSON/TM-T82?serial=X1");
  EXPECT_EQ(printers[1].port_name, "smb://server/queue");
  EXPECT_EQ(printers[2].port_name, "ipp://10.0.0.9:631/ipp/print");
  EXPECT_EQ(printers[0].driver_name, std::nullopt);
  EXPECT_EQ(device_uri_without_credentials("cups-pdf:/"), "cups-pdf:/");
  EXPECT_EQ(device_uri_without_credentials("socket://h/?a=b@c"), "socket://h/?a=b@c");
}

TEST(LpstatListing, TheDefaultOutranksOnlineAndPhysical) {
  std::vector<SystemPrinter> printers(4);
  printers[0].name = "a-offline";
  printers[0].is_offline = true;
  printers[1].name = "b-virtual";
  printers[1].is_virtual = true;
  printers[2].name = "c-default-offline-virtual";
  printers[2].is_default = printers[2].is_offline = printers[2].is_virtual = true;
  printers[3].name = "d";
  sort_system_printers(printers);
  EXPECT_EQ(printers[0].name, "c-default-offline-virtual");
  EXPECT_EQ(printers[1].name, "d");
  EXPECT_EQ(printers[2].name, "b-virtual");
  EXPECT_EQ(printers[3].name, "a-offline");
}

}  // namespace
}  // namespace ledgora::platform
