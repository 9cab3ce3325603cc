#include "fetch/public_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

namespace pagequilt {
namespace {

// A range of addresses: the first bits of prefix (network byte order).
struct Block {
  std::array<std::uint8_t, 16> prefix;
  int bits;
};

// IPv4 addresses that are not on the public internet.
constexpr Block kPrivateIpv4[] = {
    {{0}, 8},          // "this network", 0.0.0.0 included: Linux connects it to the machine
    {{10}, 8},         // private
    {{100, 64}, 10},   // shared address space (carrier-grade NAT)
    {{127}, 8},        // loopback
    {{169, 254}, 16},  // link-local, cloud metadata services
    {{172, 16}, 12},   // private
    {{192, 168}, 16},  // private
    {{224}, 4},        // multicast
    {{240}, 4},        // reserved, the broadcast address included
};

// IPv6 addresses that are not on the public internet.
constexpr Block kPrivateIpv6[] = {
    {{}, 128},                                                // unspecified ::
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128},  // loopback ::1
    {{0xfe, 0x80}, 10},                                       // link-local
    {{0xfe, 0xc0}, 10},  // site-local (deprecated, still routed by some)
    {{0xfc}, 7},         // unique-local
    {{0xff}, 8},         // multicast
};

// IPv6 ranges whose last 32 bits are an IPv4 address that the connection
// ends up at: IPv4-mapped, IPv4-compatible, and NAT64's well-known prefix.
constexpr Block kCarriesIpv4[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96},
    {{}, 96},
    {{0, 0x64, 0xff, 0x9b}, 96},
};

bool inBlock(std::span<const std::uint8_t> address, const Block& block) {
  const int whole = block.bits / 8;
  if (!std::equal(address.begin(), address.begin() + whole, block.prefix.begin())) return false;
  const int rest = block.bits % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
  return (address[whole] & mask) == (block.prefix[whole] & mask);
}

template <std::size_t N>
bool inAny(std::span<const std::uint8_t> address, const Block (&blocks)[N]) {
  return std::any_of(std::begin(blocks), std::end(blocks),
                     [&](const Block& block) { return inBlock(address, block); });
}

bool isPublicIpv4(std::span<const std::uint8_t, 4> address) {
  return !inAny(address, kPrivateIpv4);
}

bool isPublicIpv6(std::span<const std::uint8_t, 16> address) {
  if (inAny(address, kPrivateIpv6)) return false;
  if (inAny(address, kCarriesIpv4)) return isPublicIpv4(address.subspan<12, 4>());
  return true;
}

}  // namespace

bool isPublicAddress(const sockaddr* address) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET) {
    std::array<std::uint8_t, 4> bytes;
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    std::memcpy(bytes.data(), &ipv4->sin_addr, bytes.size());
    return isPublicIpv4(bytes);
  }
  if (address->sa_family == AF_INET6) {
    std::array<std::uint8_t, 16> bytes;
    const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
    std::memcpy(bytes.data(), &ipv6->sin6_addr, bytes.size());
    return isPublicIpv6(bytes);
  }
  return false;
}

bool isPublicAddress(const std::string& text) {
  sockaddr_in ipv4{};
  if (inet_pton(AF_INET, text.c_str(), &ipv4.sin_addr) == 1) {
    ipv4.sin_family = AF_INET;
    return isPublicAddress(reinterpret_cast<const sockaddr*>(&ipv4));
  }
  sockaddr_in6 ipv6{};
  if (inet_pton(AF_INET6, text.c_str(), &ipv6.sin6_addr) == 1) {
    ipv6.sin6_family = AF_INET6;
    return isPublicAddress(reinterpret_cast<const sockaddr*>(&ipv6));
  }
  return false;
}

std::string addressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address == nullptr) return "";
  if (address->sa_family == AF_INET) {
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    return inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) ? text : "";
  }
  if (address->sa_family == AF_INET6) {
    const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
    return inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text) ? text : "";
  }
  return "";
}

}  // namespace pagequilt
