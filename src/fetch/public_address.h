// Which network addresses belong to the public internet. A page from a public
// server must not make the tool reach into the machine it runs on or the
// network around it (a router's admin page, a cloud's metadata service), so
// a download can be limited to public addresses; this module is the one table
// of the ranges that are not.
#pragma once

#include <sys/socket.h>

#include <string>

namespace pagequilt {

// False for loopback, private (10/8, 172.16/12, 192.168/16), shared (100.64/10),
// link-local, unspecified, multicast and reserved IPv4 addresses, for ::, ::1,
// link-local, site-local, unique-local and multicast IPv6 addresses, for an
// IPv6 address that carries one of those IPv4 addresses (::ffff:a.b.c.d,
// ::a.b.c.d), and for anything that is neither IPv4 nor IPv6.
bool isPublicAddress(const sockaddr* address);

// The same for an address written as text ("10.0.0.1", "fe80::1"); false for
// text that is no address.
bool isPublicAddress(const std::string& text);

// The address as text ("127.0.0.1", "::1"); "" for one that is neither IPv4 nor IPv6.
std::string addressText(const sockaddr* address);

}  // namespace pagequilt
