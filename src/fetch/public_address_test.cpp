// The ranges a download limited to public addresses refuses, each at its
// edges, also when an IPv6 address carries an IPv4 one.
#include "fetch/public_address.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

namespace pagequilt {
namespace {

// The address doubles as the trace label, and isPublic is the answer expected for it.
struct AddressCase {
  const char* address;
  bool isPublic;
};

TEST(PublicAddressTest, PrivateLoopbackAndLinkLocalRangesAreRefusedToTheirEdges) {
  // The text overload hands whatever inet_pton parses to the sockaddr overload, so these rows
  // exercise both. Ranges ending inside a byte need rows on both sides of the mask: for 100.64/10
  // the second byte is masked with 0xc0, so 63 gives 0, 64 and 127 give 64, and 128 gives 128;
  // only the middle two are refused. The last three rows fail to parse: names are not looked up,
  // and IPv4 text needs all four numbers.
  const AddressCase cases[] = {
      {"8.8.8.8", true},
      {"11.0.0.1", true},
      {"9.255.255.255", true},
      {"0.0.0.0", false},
      {"0.1.2.3", false},
      {"10.0.0.0", false},
      {"10.255.255.255", false},
      {"100.63.255.255", true},
      {"100.64.0.0", false},
      {"100.127.255.255", false},
      {"100.128.0.0", true},
      {"126.255.255.255", true},
      {"127.0.0.1", false},
      {"127.0.0.2", false},
      {"127.255.255.255", false},
      {"128.0.0.0", true},
      {"169.253.255.255", true},
      {"169.254.169.254", false},
      {"169.255.0.0", true},
      {"172.15.255.255", true},
      {"172.16.0.0", false},
      {"172.31.255.255", false},
      {"172.32.0.0", true},
      {"192.167.255.255", true},
      {"192.168.0.1", false},
      {"192.169.0.0", true},
      {"223.255.255.255", true},
      {"224.0.0.1", false},
      {"255.255.255.255", false},
      {"2001:4860:4860::8888", true},
      {"::", false},
      {"::1", false},
      {"::2", false},  // ::0.0.0.2, an IPv4-compatible "this network" address
      {"fe80::1", false},
      {"febf:ffff::1", false},
      {"fe7f::1", true},
      {"fec0::1", false},
      {"fbff::1", true},
      {"fc00::1", false},
      {"fd12:3456::1", false},
      {"fe00::1", true},
      {"ff02::1", false},
      {"::ffff:8.8.8.8", true},
      {"::ffff:127.0.0.1", false},
      {"::ffff:10.1.2.3", false},
      {"::ffff:169.254.169.254", false},
      {"::ffff:100.64.0.1", false},
      {"::127.0.0.1", false},
      {"64:ff9b::8.8.8.8", true},
      {"64:ff9b::192.168.0.1", false},
      {"localhost", false},
      {"", false},
      {"1.2.3", false},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.isPublic, isPublicAddress(std::string(c.address)));
  }
}

TEST(PublicAddressTest, AnAddressOfAnotherFamilyIsNotPublic) {
  // AF_UNIX matches neither family branch, so both functions reach their final return.
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  EXPECT_FALSE(isPublicAddress(reinterpret_cast<const sockaddr*>(&local)));
  // The null check must come before sa_family is read, or this call would dereference null.
  EXPECT_FALSE(isPublicAddress(static_cast<const sockaddr*>(nullptr)));
  EXPECT_EQ("", addressText(reinterpret_cast<const sockaddr*>(&local)));
}

TEST(PublicAddressTest, AddressesAreWrittenAsUsual) {
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  // INADDR_LOOPBACK is in host byte order while s_addr holds network order; without htonl a
  // little-endian machine would print 1.0.0.127.
  ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ("127.0.0.1", addressText(reinterpret_cast<const sockaddr*>(&ipv4)));
  sockaddr_in6 ipv6{};
  ipv6.sin6_family = AF_INET6;
  ipv6.sin6_addr = in6addr_loopback;
  EXPECT_EQ("::1", addressText(reinterpret_cast<const sockaddr*>(&ipv6)));
}

}  // namespace
}  // namespace pagequilt
