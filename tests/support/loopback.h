// TCP sockets on 127.0.0.1 for the test servers and their clients: nothing
// here reaches beyond the machine.
#pragma once

namespace pagequilt::test {

// A socket listening on a free port of 127.0.0.1 (close-on-exec), the port
// written to port; -1 when none could be had.
int listenOnLoopback(int backlog, int& port);

// A socket connected to the port of 127.0.0.1; -1 when the connection failed.
int connectToLoopback(int port);

}  // namespace pagequilt::test
