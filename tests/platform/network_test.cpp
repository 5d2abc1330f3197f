// The choice of the LAN address among the adapters' addresses.
#include "platform/network.h"

#include <gtest/gtest.h>

namespace ledgora::platform {
namespace {

// Shortens the table below: the false is the loopback flag, so an address from here can only be
// rejected as loopback by its value, as with 127.0.1.1.
InterfaceAddress v4(const std::string& name, const std::string& address, bool up = true) {
  return {name, AddressFamily::IPv4, address, false, up};
}

TEST(LanChoice, RanksAndSkipsAsAShopNeedsThem) {
  struct Case {
    const char* name;
    std::vector<InterfaceAddress> entries;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"192.168 beats an earlier 10.x", {v4("eth1", "10.0.0.5"), v4("eth0", "192.168.1.20")}, "192.168.1.20"},
      {"the first of equal rank stays", {v4("eth0", "192.168.1.20"), v4("wlan0", "192.168.0.9")}, "192.168.1.20"},
      {"10.x beats 172.16/12", {v4("eth0", "172.16.0.1"), v4("eth1", "10.2.3.4")}, "10.2.3.4"},
      {"172.31.255.254 ranks 1", {v4("eth0", "203.0.113.7"), v4("eth1", "172.31.255.254")}, "172.31.255.254"},
      {"172.15 and 172.32 rank 0 but count", {v4("eth0", "172.15.0.1"), v4("eth1", "172.32.0.1")}, "172.15.0.1"},
      {"a public address alone", {v4("eth0", "203.0.113.7")}, "203.0.113.7"},
      {"docker0 and virbr0 are skipped",
       {v4("docker0", "192.168.99.1"), v4("virbr0", "192.168.122.1"), v4("wlp2s0", "10.0.0.8")}, "10.0.0.8"},
      {"container and VM bridges",
       {v4("br-3f2a9c1d", "192.168.49.1"), v4("veth12ab", "192.168.3.3"), v4("vmnet8", "192.168.8.1"),
        v4("vboxnet0", "192.168.56.1"), v4("lxcbr0", "192.168.4.1"), v4("eno1", "172.20.0.4")},
       "172.20.0.4"},
      {"Windows names in any case",
       {v4("VMware Network Adapter VMnet1", "192.168.1.1"), v4("vEthernet (WSL)", "192.168.2.1"),
        v4("Bluetooth PAN", "192.168.3.1"), v4("Ethernet", "10.0.0.2")},
       "10.0.0.2"},
      {"wsl inside a longer word", {v4("newslan", "192.168.1.5"), v4("eth0", "10.0.0.2")}, "10.0.0.2"},
      {"a bridge a user named br0 is real", {v4("br0", "192.168.1.40")}, "192.168.1.40"},
      {"unusable addresses",
       {v4("eth0", "169.254.1.1"), v4("eth1", "0.0.0.0"), v4("eth2", "255.255.255.255"), v4("eth3", "224.0.0.5"),
        v4("eth4", "239.1.1.1"), v4("eth5", "127.0.1.1")},
       std::nullopt},
      {"a down adapter", {v4("eth0", "192.168.1.20", false), v4("eth1", "10.0.0.3")}, "10.0.0.3"},
      {"loopback by flag", {{"lo", AddressFamily::IPv4, "10.10.10.10", true, true}}, std::nullopt},
      {"IPv6 only", {{"eth0", AddressFamily::IPv6, "fe80::1", false, true}}, std::nullopt},
      {"nothing", {}, std::nullopt},
      {"leading zeros read as numbers", {v4("eth0", "192.168.001.020")}, "192.168.1.20"},
  };
  // The case name is printed because the compared addresses alone would not tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(choose_lan_ipv4(c.entries), c.expected) << c.name;
}

TEST(LanChoice, Ipv4TextAndRanks) {
  EXPECT_EQ(parse_ipv4("10.0.0.1"), 0x0A000001u);
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ", "1234.1.1.1"}) {
    EXPECT_FALSE(parse_ipv4(bad).has_value()) << bad;
  }
  EXPECT_EQ(lan_rank(*parse_ipv4("192.168.255.255")), 3);
  EXPECT_EQ(lan_rank(*parse_ipv4("192.169.0.1")), 0);
  EXPECT_EQ(lan_rank(*parse_ipv4("10.255.255.255")), 2);
  EXPECT_EQ(lan_rank(*parse_ipv4("172.16.0.0")), 1);
  // These two are neighbours of rejected ranges: 169.253 lies just below link-local 169.254, and
  // 240 just above multicast, which ends at 239.
  EXPECT_TRUE(is_usable_ipv4(*parse_ipv4("169.253.255.255")));
  EXPECT_TRUE(is_usable_ipv4(*parse_ipv4("240.0.0.1")));
}

TEST(LanChoice, TheSystemListCanBeRead) {
  auto list = list_interface_addresses();
  ASSERT_TRUE(list.ok()) << list.error().message;
  // The adapters differ from machine to machine, so only the form of the entries is checked and an
  // empty list passes too. Other families are skipped because parse_ipv4() reads dotted IPv4 text
  // only.
  for (const InterfaceAddress& e : *list) {
    if (e.family == AddressFamily::IPv4) {
      EXPECT_TRUE(parse_ipv4(e.address).has_value()) << e.address;
    }
  }
}

}  // namespace
}  // namespace ledgora::platform
