#pragma once
// A TCP relay on the loopback that holds every chunk of data it passes, in
// both directions, for a given one-way latency before sending it on, as a
// network between a workstation and its server would. Data keeps flowing
// while earlier chunks wait, so only the latency is added, not a stall.
//
//   okv::bench::LatencyRelay relay("127.0.0.1", 5432, std::chrono::milliseconds(1));
//   connect to 127.0.0.1:relay.port() instead of the server.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace okv::bench {

class LatencyRelay {
public:
    // Starts listening on an ephemeral loopback port; throws std::runtime_error
    // when it cannot.
    LatencyRelay(std::string targetHost, int targetPort, std::chrono::microseconds oneWay);
    ~LatencyRelay();
    LatencyRelay(const LatencyRelay &) = delete;
    LatencyRelay &operator=(const LatencyRelay &) = delete;

    int port() const { return m_port; }

private:
    struct Link;
    void acceptLoop();

    std::string m_host;
    int m_targetPort;
    std::chrono::microseconds m_delay;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Link>> m_links;
};

} // namespace okv::bench
