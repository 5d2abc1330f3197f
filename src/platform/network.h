// This PC's addresses on the local network: the adapter list (getifaddrs),
// the choice of the one LAN IPv4 address that the shop's client PCs should
// use, and the routing fallback (a connected UDP socket, nothing sent).
//
// The choice skips loopback, adapters that are down, and virtual adapters
// (container and VM bridges such as docker0 and virbr0, the host-only
// networks of VMware and VirtualBox, Bluetooth PAN), then prefers 192.168/16 over 10/8 over
// 172.16/12 over any other usable address, the first listed winning among
// equals.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ledgora::platform {

enum class AddressFamily { IPv4, IPv6, Other };

// One address of one adapter, in the order the system lists them.
struct InterfaceAddress {
  std::string name;  // the adapter's name ("eth0", "wlp2s0", "docker0")
  AddressFamily family = AddressFamily::Other;
  std::string address;    // dotted IPv4 or IPv6 text; empty for Other
  bool is_loopback = false;  // the adapter says so (IFF_LOOPBACK)
  bool is_up = true;         // IFF_UP
};

// The IPv4 text as a host-order number; none unless it is four decimal
// parts of at most 255.
std::optional<uint32_t> parse_ipv4(std::string_view text);
// Not 0.0.0.0, 255.255.255.255, 127/8, 169.254/16 or 224/4.
bool is_usable_ipv4(uint32_t address);
// 3 for 192.168/16, 2 for 10/8, 1 for 172.16/12, 0 for any other.
int lan_rank(uint32_t address);
// True for an adapter that is not a shop's real network: loopback, VM and
// container bridges, virtual Ethernet pairs, Bluetooth.
bool is_virtual_adapter(std::string_view name);

// Pure: the LAN address among the entries by the rules above, or none.
std::optional<std::string> choose_lan_ipv4(const std::vector<InterfaceAddress>& entries);

// The adapters' addresses from getifaddrs; an Io error when the list
// cannot be had.
Result<std::vector<InterfaceAddress>> list_interface_addresses();

// The local address of a UDP socket bound to 0.0.0.0:0 and connected to
// 192.168.0.1:9 (connecting sends nothing), when it is a usable IPv4 address.
std::optional<std::string> routed_local_ipv4();

}  // namespace ledgora::platform
