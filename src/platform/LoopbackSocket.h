#pragma once
// The two socket steps every loopback relay of the benches and tests takes.

#include <cstddef>
#include <string>

namespace okv::loopback {

// Sends all of `data`; false when the peer has gone.
bool sendAll(int fd, const char *data, size_t size);
// A connected socket without Nagle's delay, or -1.
int connectTo(const std::string &host, int port);
void noDelay(int fd);
// A socket listening on a free loopback port, which `port` receives; throws
// std::runtime_error when none can be had.
int listenOnLoopback(int &port);
// The next connection to `listening`, or -1 when none came within 100 ms, so
// that an accepting loop can look at its stop flag.
int acceptNext(int listening);

} // namespace okv::loopback
