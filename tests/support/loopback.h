// TCP sockets on 127.0.0.1 (or another address of 127/8) for the test servers
// and their clients: nothing here reaches beyond the machine.
#pragma once

#include <string>

namespace pagequilt::test {

inline constexpr const char* kLoopbackHost = "127.0.0.1";

// A socket listening on a free port of host (close-on-exec), the port written
// to port; -1 when none could be had or host is not an address of 127/8
// ("127.0.0.2" is another host to a client on the same machine).
int listenOnLoopback(int backlog, int& port, const std::string& host = kLoopbackHost);

// A socket connected to the port of 127.0.0.1; -1 when the connection failed.
int connectToLoopback(int port);

}  // namespace pagequilt::test
