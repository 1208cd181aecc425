/*
 * Relays bytes between clients on a loopback port and one PostgreSQL server, and cuts, delays or
 * rewrites messages on the way. An acceptor thread starts one thread per link, which runs relay():
 * it polls both sockets and splits the client's stream into messages, and the server's too when
 * answers have to change. Version, error text, raised IDs and delay are read once as a link
 * starts, while cuts and quiet orders are looked up as messages pass. Flags shared by the threads
 * are atomics and shared strings have a mutex. A link ends by leaving its loop, after which both
 * sockets are closed.
 */
#include "CommitRelay.h"
#include "platform/LoopbackSocket.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace okvtest {

namespace {

using okv::loopback::connectTo;
using okv::loopback::sendAll;

// Copied rather than cast, since a length word inside a message can lie at an unaligned address.
uint32_t bigEndian(const char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

// The messages of one direction, cut at their boundaries. Before the
// startup message a client's messages carry no type byte.
class Messages {
public:
    explicit Messages(bool startup) : m_startup(startup) {}
    void add(const char *data, size_t size) { m_buffer.append(data, size); }
    // The next whole message (type byte included), or false.
    bool next(std::string &message)
    {
        // The length word counts itself but not the type byte, so it stands at offset 0 in a
        // startup message and at offset 1 afterwards. A ReadyForQuery with length word 5 gives 5 +
        // 5 - 4 = 6 bytes in all.
        const size_t head = m_startup ? 4 : 5;
        if (m_buffer.size() < head)
            return false;
        const size_t length = bigEndian(m_buffer.data() + head - 4) + head - 4;
        if (length < head - 1 || m_buffer.size() < length)
            return false;
        message = m_buffer.substr(0, length);
        // Whatever follows stays buffered, as one recv can end in the middle of the next message.
        m_buffer.erase(0, length);
        return true;
    }
    bool startup() const { return m_startup; }
    void started() { m_startup = false; }

private:
    bool m_startup;
    std::string m_buffer;
};

// Codes a client sends where a startup message has its protocol version, to ask for encryption
// before the real startup.
constexpr uint32_t sslRequest = 80877103;
constexpr uint32_t gssRequest = 80877104;

bool isCommit(const std::string &message)
{
    // A query has at least six bytes: type, length word and the terminating zero.
    if (message.size() < 6 || message[0] != 'Q')
        return false;
    std::string text(message.c_str() + 5); // up to its terminating zero
    // Blanks and semicolons go wherever they stand, so "commit ;" is recognised, while "COMMIT
    // WORK" becomes COMMITWORK and is not.
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) || c == ';'; }),
               text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text == "COMMIT";
}

// The text of a simple query, empty for any other message.
std::string queryText(const std::string &message)
{
    if (message.size() < 6 || message[0] != 'Q')
        return std::string();
    return std::string(message.c_str() + 5);
}

// Reads the server's answer until its ReadyForQuery ('Z'), a few seconds at most.
void swallowAnswer(int server)
{
    Messages answer(false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[16384];
    while (std::chrono::steady_clock::now() < until) {
        // Waiting in slices of 100 ms brings the loop back to its deadline even when the server
        // sends nothing.
        pollfd p{server, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        answer.add(buffer, size_t(n));
        std::string m;
        while (answer.next(m))
            if (m[0] == 'Z')
                return;
    }
}

// Every segment that reaches `socket` is dropped before TCP sees it, so
// nothing is acknowledged or answered, keepalive probes included.
void dropEverything(int socket)
{
    // A single instruction that returns how many bytes of the segment to keep: none.
    sock_filter drop[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    sock_fprog program{1, drop};
    ::setsockopt(socket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

// The server's ParameterStatus of server_version with another value.
std::string withVersion(const std::string &message, const std::string &version)
{
    // The sizeof takes in the terminating zero, so only the whole name matches and a longer one
    // with the same beginning passes unchanged.
    static const std::string name("server_version", sizeof "server_version");
    if (message.size() < 5 + name.size() || message[0] != 'S' || message.compare(5, name.size(), name) != 0)
        return message;
    std::string body = name + version + '\0';
    // The length word counts its own four bytes: version "9.6" makes a body of 15 + 3 + 1 = 19
    // bytes and a length of 23.
    const uint32_t length = htonl(uint32_t(body.size() + 4));
    std::string out("S");
    out.append(reinterpret_cast<const char *>(&length), 4);
    return out + body;
}

// An ErrorResponse ('E') with its text ('M') and localised severity ('S')
// replaced; every other field as the server sent it.
std::string withErrorText(const std::string &message, const std::string &text)
{
    if (text.empty() || message.size() < 6 || message[0] != 'E')
        return message;
    std::string body;
    size_t at = 5;
    // Each field is a one-byte code and a zero-terminated value, and a zero in place of a code
    // ends the list. The step past a field is therefore its value's size plus 2.
    while (at < message.size() && message[at] != '\0') {
        const char field = message[at];
        const std::string value(message.c_str() + at + 1);
        at += value.size() + 2;
        body += field;
        body += field == 'M' ? text : field == 'S' ? std::string("致命错误") : value;
        body += '\0';
    }
    body += '\0';
    const uint32_t length = htonl(uint32_t(body.size() + 4));
    std::string out("E");
    out.append(reinterpret_cast<const char *>(&length), 4);
    return out + body;
}

uint16_t bigEndian16(const char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return ntohs(v);
}

void putBigEndian(std::string &out, uint32_t v)
{
    v = htonl(v);
    out.append(reinterpret_cast<const char *>(&v), 4);
}

// The server's rows with the txid_current() column raised: the column is
// named in the RowDescription ('T') before them.
class RaisedIds {
public:
    explicit RaisedIds(long long by) : m_by(by) {}

    std::string pass(const std::string &message)
    {
        if (m_by == 0 || message.size() < 7)
            return message;
        if (message[0] == 'T') {
            // Each RowDescription starts afresh, so a result without the column does not inherit a
            // position from an earlier query.
            m_column = -1;
            const int fields = bigEndian16(message.data() + 5);
            size_t at = 7;
            for (int i = 0; i < fields && at < message.size(); ++i) {
                const std::string name(message.c_str() + at);
                if (name == "txid_current")
                    m_column = i;
                // The name, then table OID, column, type OID, size, modifier and format.
                at += name.size() + 1 + 18;
            }
            return message;
        }
        if (message[0] != 'D' || m_column < 0)
            return message;
        const int columns = bigEndian16(message.data() + 5);
        std::string body = message.substr(5, 2);
        size_t at = 7;
        for (int i = 0; i < columns && at + 4 <= message.size(); ++i) {
            // A NULL has size -1 and no bytes after it; it is written back as it came.
            const int32_t size = int32_t(bigEndian(message.data() + at));
            at += 4;
            std::string value = size < 0 ? std::string() : message.substr(at, size_t(size));
            if (size >= 0)
                at += size_t(size);
            // The digits can grow, which is why sizes and the message length are rebuilt: 999
            // raised by 1 becomes 1000 and its size goes from 3 to 4.
            if (i == m_column && size >= 0)
                value = std::to_string(std::stoll(value) + m_by);
            putBigEndian(body, size < 0 ? uint32_t(size) : uint32_t(value.size()));
            body += value;
        }
        std::string out("D");
        putBigEndian(out, uint32_t(body.size() + 4));
        return out + body;
    }

private:
    long long m_by;
    // Kept between calls, because the rows arrive as separate messages after their description; -1
    // while the current result has no such column.
    int m_column = -1;
};

// The application_name of a startup message, empty when it names none.
std::string applicationOf(const std::string &startup)
{
    // After length and protocol version: name, value, ... each ending in a zero.
    size_t at = 8;
    // An empty name, the zero that closes the list, ends the search.
    while (at < startup.size() && startup[at] != '\0') {
        const std::string name(startup.c_str() + at);
        at += name.size() + 1;
        if (at >= startup.size())
            break;
        const std::string value(startup.c_str() + at);
        at += value.size() + 1;
        if (name == "application_name")
            return value;
    }
    return std::string();
}

} // namespace

void CommitRelay::showServerVersion(const std::string &version)
{
    // A starting link copies the value under this mutex, so a link already running keeps the one
    // it began with.
    std::lock_guard lock(m_mutex);
    m_version = version;
}

void CommitRelay::speakErrors(const std::string &text)
{
    std::lock_guard lock(m_mutex);
    m_errorText = text;
}

CommitRelay::CommitRelay(std::string targetHost, int targetPort)
    : m_host(std::move(targetHost)), m_targetPort(targetPort)
{
    // The socket comes first because the acceptor uses it at once. The thread is started in the
    // body, when m_mutex and m_links, declared after m_acceptor, are already built.
    m_listen = okv::loopback::listenOnLoopback(m_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

CommitRelay::~CommitRelay()
{
    // The acceptor is joined before the list of links is taken, so that none can be added behind
    // it.
    m_stop = true;
    m_acceptor.join();
    ::close(m_listen);
    // A link that has only just started takes the lock to read its settings:
    // it is joined without the lock held.
    std::vector<std::thread> links;
    {
        std::lock_guard lock(m_mutex);
        links.swap(m_links);
    }
    for (std::thread &t : links)
        t.join();
}

void CommitRelay::acceptLoop()
{
    while (!m_stop) {
        const int client = okv::loopback::acceptNext(m_listen);
        // Back to the m_stop test, through which the destructor ends this thread.
        if (client < 0)
            continue;
        // The client's connect has succeeded by now; it finds the connection closed before any
        // message is answered.
        if (m_refuse) {
            ::close(client);
            continue;
        }
        std::lock_guard lock(m_mutex);
        m_links.emplace_back([this, client] { relay(client); });
    }
}

void CommitRelay::closeLinks()
{
    // Running links compare this with the number they started under and leave their loops. The
    // wait for them is bounded at five seconds.
    ++m_generation;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_open > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool CommitRelay::isQuietAt(const std::string &message, const std::string &application)
{
    std::string statement, wanted;
    {
        std::lock_guard lock(m_cutMutex);
        statement = m_quietStatement;
        wanted = m_quietApplication;
    }
    // The exchange stands last, so only a query matching both name and text uses up the order, and
    // of two links matching together just one gets true. An empty prefix fits every client.
    return application.compare(0, wanted.size(), wanted) == 0 && !queryText(message).empty()
           && queryText(message).find(statement) != std::string::npos && m_quietArmed.exchange(false);
}

void CommitRelay::relay(int client)
{
    // Read before connecting, so that closeLinks() called during a slow connect ends this link
    // too.
    const int generation = m_generation;
    ++m_open;
    const int server = connectTo(m_host, m_targetPort);
    std::string version, errorText;
    {
        std::lock_guard lock(m_mutex);
        version = m_version;
        errorText = m_errorText;
    }
    RaisedIds raised(m_raiseIds);
    // The server's messages are read one by one only where one is changed.
    const bool readAnswers = !version.empty() || m_raiseIds != 0 || !errorText.empty();
    Messages fromClient(true);
    Messages fromServer(false);
    char buffer[65536];
    // Without a server the loop is skipped and the client is closed below.
    bool open = server >= 0;
    bool quiet = false;
    bool quietNext = false;
    std::string application;
    // What a slow link still carries, each way, with when it arrives.
    using Clock = std::chrono::steady_clock;
    // One delay for the link's whole life keeps each queue in order of due time, so deliver() can
    // stop at the first entry not yet due.
    const auto delay = std::chrono::milliseconds(m_delayMs.load());
    std::deque<std::pair<Clock::time_point, std::string>> toClient, toServer;
    auto forward = [&](int to, std::deque<std::pair<Clock::time_point, std::string>> &queue, const char *data,
                       size_t size) {
        // Queued bytes count as sent here; a failing send shows later, in deliver().
        if (delay.count() == 0)
            return sendAll(to, data, size);
        queue.emplace_back(Clock::now() + delay, std::string(data, size));
        return true;
    };
    auto deliver = [&](int to, std::deque<std::pair<Clock::time_point, std::string>> &queue) {
        while (!queue.empty() && queue.front().first <= Clock::now()) {
            if (!sendAll(to, queue.front().second.data(), queue.front().second.size()))
                return false;
            queue.pop_front();
        }
        return true;
    };
    // Leaving the loop with `quiet` set leads to the wait below it, which keeps both sockets open
    // so that neither end sees a close.
    auto goQuiet = [&] {
        dropEverything(client);
        dropEverything(server);
        quiet = true;
        open = false;
    };
    while (open && !m_stop && m_generation == generation) {
        // Set by the link that met the chosen statement and never cleared, so links made later
        // fall silent on their first pass as well.
        if (m_allQuiet) {
            goQuiet();
            break;
        }
        open = deliver(client, toClient) && deliver(server, toServer);
        // At most 100 ms go by before m_stop, the generation and m_allQuiet are looked at again.
        int wait = 100;
        // The cast cuts off fractions, hence the added 1: with 3.7 ms left the wait is 4, not 3,
        // which would wake too early.
        for (const auto *queue : {&toClient, &toServer})
            if (!queue->empty())
                wait = std::min<int>(wait, int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   queue->front().first - Clock::now()).count()) + 1);
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        // An overdue entry can make the wait negative, which poll would take as no time limit at
        // all.
        if (!open || ::poll(p, 2, std::max(wait, 0)) <= 0)
            continue;
        if (p[1].revents) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            if (!readAnswers) {
                if (!forward(client, toClient, buffer, size_t(n)))
                    break;
            } else {
                fromServer.add(buffer, size_t(n));
                std::string m;
                while (open && fromServer.next(m)) {
                    if (!version.empty())
                        m = withVersion(m, version);
                    // Each rewriting step returns messages of other types untouched, so they can
                    // be chained in this way.
                    m = withErrorText(raised.pass(m), errorText);
                    open = forward(client, toClient, m.data(), m.size());
                }
            }
        }
        if (!p[0].revents)
            continue;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        fromClient.add(buffer, size_t(n));
        std::string m;
        while (open && fromClient.next(m)) {
            if (fromClient.startup()) {
                const uint32_t code = bigEndian(m.data() + 4);
                if (code == sslRequest || code == gssRequest) {
                    // Plain text only: the relay must read the messages.
                    open = sendAll(client, "N", 1);
                    // Still in startup state: the client's next message has no type byte either.
                    continue;
                }
                application = applicationOf(m);
                fromClient.started();
            } else if (isCommit(m)) {
                std::string wanted;
                {
                    std::lock_guard lock(m_cutMutex);
                    wanted = m_cutApplication;
                }
                // The exchange is made only on a link with the right name, so a COMMIT from
                // another client leaves the cut waiting.
                const Cut cut = application.compare(0, wanted.size(), wanted) == 0 ? m_cut.exchange(Cut::None) : Cut::None;
                if (cut == Cut::AnswerLost) {
                    // Waiting for the server's ReadyForQuery lets the COMMIT finish before the
                    // link is closed.
                    if (sendAll(server, m.data(), m.size()))
                        swallowAnswer(server);
                    ++m_cuts;
                    open = false;
                    break;
                }
                if (cut == Cut::CommitLost) {
                    ++m_cuts;
                    open = false;
                    break;
                }
                if (cut == Cut::Quiet) {
                    ++m_cuts;
                    goQuiet();
                    break;
                }
            }
            if (quietNext) {
                // Nothing of the server's comes back from here on, its
                // acknowledgement of this message included.
                dropEverything(server);
                // Delayed bytes go out now, due or not, since the chosen query may be among them
                // and has to reach the server before this message.
                for (const auto &[when, bytes] : toServer)
                    sendAll(server, bytes.data(), bytes.size());
                sendAll(server, m.data(), m.size());
                m_allQuiet = true;
                goQuiet();
                break;
            }
            // The query itself is still passed on; the silence begins with the client's next
            // message.
            quietNext = m_quietArmed && isQuietAt(m, application);
            open = forward(server, toServer, m.data(), m.size());
        }
    }
    // A quiet link stays open, unanswered, until the relay goes.
    while (quiet && !m_stop && m_generation == generation)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    if (server >= 0)
        ::close(server);
    // Counted down only after both sockets are closed, as closeLinks() takes zero to mean just
    // that.
    --m_open;
}

} // namespace okvtest
