/*
 * Carries TCP connections to a target host and delays the data in each direction. The acceptor
 * thread pairs every accepted client with a new connection to the target in a Link, which runs two
 * Pipes; a Pipe is a reader and a writer thread around one locked queue. Shutdown has a fixed
 * order: shut the sockets down to wake blocked threads, join them, and only then close the
 * descriptors.
 */
#include "LatencyRelay.h"
#include "platform/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace okv::bench {

namespace {

using Clock = std::chrono::steady_clock;

using loopback::connectTo;
using loopback::noDelay;
using loopback::sendAll;

// One direction: a reader stamps each chunk with the time it may leave, a
// writer sends it then.
class Pipe {
public:
    Pipe(int from, int to, std::chrono::microseconds delay) : m_from(from), m_to(to), m_delay(delay)
    {
        // Started in the body, when the mutex, the condition and the queue already exist for the
        // threads to use.
        m_writer = std::thread([this] { write(); });
        m_reader = std::thread([this] { read(); });
    }

    ~Pipe()
    {
        // Waits until recv() reports an end, so the sockets must have been shut down or closed by
        // a peer before.
        m_reader.join();
        m_writer.join();
    }

private:
    struct Chunk {
        Clock::time_point due;
        std::string data;
    };

    void read()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_from, buffer, sizeof buffer, 0);
            // Taken before the lock, so waiting for the mutex does not add to the latency.
            const auto due = Clock::now() + m_delay;
            std::lock_guard lock(m_mutex);
            // An error counts as an end. Chunks already queued are still sent, because the writer
            // looks at the queue before it gives up.
            if (n <= 0) {
                m_closed = true;
                m_ready.notify_one();
                return;
            }
            m_chunks.push_back({due, std::string(buffer, size_t(n))});
            m_ready.notify_one();
        }
    }

    void write()
    {
        for (;;) {
            Chunk c;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_chunks.empty() || m_closed; });
                if (m_chunks.empty()) {
                    // The sender has gone: let the receiver see the end once the data is through.
                    ::shutdown(m_to, SHUT_WR);
                    return;
                }
                c = std::move(m_chunks.front());
                m_chunks.pop_front();
            }
            // Sleeps without the lock, so the reader can go on stamping. With a 1 ms delay, chunks
            // read at 0 and 0.2 ms leave at 1 and 1.2 ms, not at 1 and 2.
            std::this_thread::sleep_until(c.due);
            // When the receiver has gone, shutting the source for reading wakes this pipe's
            // reader, which would otherwise stay in recv().
            if (!sendAll(m_to, c.data.data(), c.data.size())) {
                ::shutdown(m_from, SHUT_RD);
                return;
            }
        }
    }

    int m_from;
    int m_to;
    std::chrono::microseconds m_delay;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Chunk> m_chunks;
    bool m_closed = false;
    std::thread m_writer;
    std::thread m_reader;
};

} // namespace

// Shuts its sockets down but does not close them; that is left to the relay, after both pipes have
// joined their threads.
struct LatencyRelay::Link {
    Link(int client, int server, std::chrono::microseconds delay)
        : client(client), server(server), up(client, server, delay), down(server, client, delay)
    {
    }
    ~Link()
    {
        // Wakes both readers; the pipes then end.
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
    int client;
    int server;
    Pipe up;
    Pipe down;
};

LatencyRelay::LatencyRelay(std::string targetHost, int targetPort, std::chrono::microseconds oneWay)
    : m_host(std::move(targetHost)), m_targetPort(targetPort), m_delay(oneWay)
{
    m_listen = loopback::listenOnLoopback(m_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LatencyRelay::~LatencyRelay()
{
    // Set before the shutdown, so the accept loop finds it when acceptNext() returns.
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listen);
    // The acceptor has ended by now, so no link can be added after the swap.
    std::vector<std::unique_ptr<Link>> links;
    {
        std::lock_guard lock(m_mutex);
        links.swap(m_links);
    }
    for (auto &l : links) {
        // Copied out because reset() destroys the Link. Closing earlier could hand the number to a
        // new socket while a pipe thread still used it.
        const int client = l->client;
        const int server = l->server;
        l.reset();
        ::close(client);
        ::close(server);
    }
}

void LatencyRelay::acceptLoop()
{
    while (!m_stop) {
        const int client = loopback::acceptNext(m_listen);
        if (client < 0)
            continue;
        noDelay(client);
        const int server = connectTo(m_host, m_targetPort);
        // A failed connection costs only this client; the relay goes on accepting.
        if (server < 0) {
            ::close(client);
            continue;
        }
        std::lock_guard lock(m_mutex);
        m_links.push_back(std::make_unique<Link>(client, server, m_delay));
    }
}

} // namespace okv::bench
