/*
 * Finds the IPv4 address that this PC has on its local network. list_interface_addresses copies
 * the system's list into plain entries, and choose_lan_ipv4 filters and ranks such entries without
 * asking the system anything. routed_local_ipv4 goes another way and reads the source address that
 * the kernel picks for a route. Both test candidates with is_usable_ipv4, as host-order numbers
 * whose top byte is the first octet.
 */
#include "platform/network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ascii.h"

namespace ledgora::platform {
namespace {

std::string ipv4_text(uint32_t host_order) {
  return std::to_string(host_order >> 24) + "." + std::to_string((host_order >> 16) & 255) + "." +
         std::to_string((host_order >> 8) & 255) + "." + std::to_string(host_order & 255);
}

}  // namespace

std::optional<uint32_t> parse_ipv4(std::string_view text) {
  uint32_t value = 0;
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t end = text.find('.', i);
    std::string_view part = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    // An empty part covers empty text, doubled dots and a dot at either end. Three digits at most
    // keep n below 1000, so it cannot overflow.
    if (part.empty() || part.size() > 3) return std::nullopt;
    unsigned n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 255) return std::nullopt;
    value = (value << 8) | n;
    ++parts;
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  // A fifth part would already have pushed the first out of the 32 bits, so the count has to be
  // checked as well as the value.
  if (parts != 4) return std::nullopt;
  return value;
}

bool is_usable_ipv4(uint32_t a) {
  const uint32_t first = a >> 24;
  if (a == 0 || a == 0xFFFFFFFFu) return false;
  if (first == 127) return false;                    // loopback
  if ((a >> 16) == ((169u << 8) | 254u)) return false;  // link-local
  if (first >= 224 && first <= 239) return false;    // multicast
  return true;
}

int lan_rank(uint32_t a) {
  if ((a >> 16) == ((192u << 8) | 168u)) return 3;
  if ((a >> 24) == 10) return 2;
  if ((a >> 20) == ((172u << 4) | 1u)) return 1;  // 172.16.0.0 to 172.31.255.255
  return 0;
}

bool is_virtual_adapter(std::string_view name) {
  const std::string lower = ascii_lower(name);
  // Names of virtual adapters on Windows and on Linux, anywhere in the name.
  for (const char* marker : {"loopback", "vmware", "virtualbox", "hyper-v", "vethernet", "docker", "wsl",
                             "bluetooth"}) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  // Compared whole, since "lo" as a prefix or inside a name would also hit unrelated adapters.
  if (lower == "lo") return true;
  // Linux kernel names: libvirt and container bridges, veth pairs, VMware
  // and VirtualBox host-only networks, Bluetooth PAN.
  for (const char* prefix : {"virbr", "br-", "veth", "vmnet", "vboxnet", "lxcbr", "lxdbr", "cni", "flannel",
                             "podman", "bnep"}) {
    // These match only at the start, and the hyphen in "br-" matters: "br0" is not taken for
    // virtual.
    if (lower.starts_with(prefix)) return true;
  }
  return false;
}

std::optional<std::string> choose_lan_ipv4(const std::vector<InterfaceAddress>& entries) {
  std::optional<uint32_t> kept;
  int kept_rank = -1;
  for (const InterfaceAddress& e : entries) {
    if (e.is_loopback || !e.is_up) continue;
    if (e.family == AddressFamily::IPv6 && e.address == "::1") continue;
    if (is_virtual_adapter(e.name)) continue;
    if (e.family != AddressFamily::IPv4) continue;
    std::optional<uint32_t> a = parse_ipv4(e.address);
    if (!a || !is_usable_ipv4(*a)) continue;
    const int rank = lan_rank(*a);
    if (!kept || rank > kept_rank) {
      kept = *a;
      kept_rank = rank;
    }
  }
  if (!kept) return std::nullopt;
  return ipv4_text(*kept);
}

Result<std::vector<InterfaceAddress>> list_interface_addresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return AppError::io(std::string("getifaddrs: ") + std::strerror(errno));
  std::vector<InterfaceAddress> out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // getifaddrs may list an adapter without any address, and the family is read through this
    // pointer below.
    if (!it->ifa_addr) continue;
    InterfaceAddress e;
    // The name is copied because freeifaddrs releases the whole list before the entries are
    // returned.
    e.name = it->ifa_name ? it->ifa_name : "";
    e.is_loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
    e.is_up = (it->ifa_flags & IFF_UP) != 0;
    char text[INET6_ADDRSTRLEN] = {0};
    if (it->ifa_addr->sa_family == AF_INET) {
      e.family = AddressFamily::IPv4;
      auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      // If the conversion fails the address stays empty, which parse_ipv4 later refuses, so the
      // entry is never chosen.
      if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) e.address = text;
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      e.family = AddressFamily::IPv6;
      auto* sin6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
      if (::inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text)) e.address = text;
    } else {
      continue;  // link-layer entries carry no IP address
    }
    out.push_back(std::move(e));
  }
  ::freeifaddrs(list);
  return out;
}

std::optional<std::string> routed_local_ipv4() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  std::optional<std::string> found;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(9);
    ::inet_pton(AF_INET, "192.168.0.1", &peer.sin_addr);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET) {
      uint32_t a = ntohl(local.sin_addr.s_addr);
      if (is_usable_ipv4(a)) found = ipv4_text(a);
    }
  }
  ::close(fd);
  return found;
}

}  // namespace ledgora::platform
