#pragma once
// A TCP relay on the loopback between a workstation and its PostgreSQL
// server that can cut the connection at a COMMIT, as a network blip does:
// either after passing COMMIT on (the server commits, its answer is lost)
// or before (the server never sees it). The program sends COMMIT as a simple
// query ('Q'), which is what the relay looks for. It refuses encryption, so
// that it can read the messages, and can refuse new connections outright,
// as a server out of reach does. It can also go quiet at a COMMIT, as a
// Wi-Fi link that drops without a word does, and show the client another
// server version than the server's, and delay every byte, as a slow link does,
// and show transaction IDs the server never gave, and errors in another language.
// And a workstation's network can drop at a statement of its choosing.
//
//   okvtest::CommitRelay relay("127.0.0.1", 5432);
//   relay.cutAtNextCommit(okvtest::CommitRelay::Cut::AnswerLost);
//   connect to 127.0.0.1:relay.port() instead of the server.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace okvtest {

class CommitRelay {
public:
    enum class Cut {
        None,
        AnswerLost,  // COMMIT goes on; the server's answer is dropped and the client's link closed
        CommitLost,  // COMMIT is dropped and both links closed
        Quiet,       // COMMIT is dropped and the link goes silent both ways, both ends left open: even
                     // TCP's own acknowledgements stop, so only keepalives and timeouts tell either end
    };

    // Starts listening on an ephemeral loopback port; throws std::runtime_error
    // when it cannot.
    CommitRelay(std::string targetHost, int targetPort);
    ~CommitRelay();
    CommitRelay(const CommitRelay &) = delete;
    CommitRelay &operator=(const CommitRelay &) = delete;

    int port() const { return m_port; }
    // The next COMMIT on any link is cut as `how` says; with `application`,
    // only on a link whose client named itself so (its application_name
    // begins with it), as pg_restore does under the name the program gives it.
    void cutAtNextCommit(Cut how, const std::string &application = std::string())
    {
        {
            std::lock_guard lock(m_cutMutex);
            m_cutApplication = application;
        }
        m_cut = how;
    }
    // While true, a new connection is closed as soon as it is made.
    void refuseConnections(bool refuse) { m_refuse = refuse; }
    // Closes every link open now, as a server that stops does, and returns
    // once they are closed.
    void closeLinks();
    // COMMITs cut so far.
    int cuts() const { return m_cuts; }
    // Links made afterwards carry every byte `oneWayMs` late each way, as a
    // slow network does; 0: at once.
    void delayLinks(int oneWayMs) { m_delayMs = oneWayMs; }
    // Once a link whose client named itself `application` (a prefix, as
    // above) sends a simple query holding `statement`, the server gets that
    // query and the link's next message (a COPY's first data), and then every
    // link goes quiet, as Quiet above: the network drops while the server
    // works on that statement. Nothing of the server's comes back, that
    // message's acknowledgement included, so the workstation's TCP sends it
    // again and again, as it does when only the way back is lost.
    void quietEveryLinkAt(const std::string &statement, const std::string &application)
    {
        {
            std::lock_guard lock(m_cutMutex);
            m_quietStatement = statement;
            m_quietApplication = application;
        }
        m_quietArmed = true;
    }
    // True once every link went quiet by quietEveryLinkAt().
    bool allQuiet() const { return m_allQuiet; }
    // Connections made afterwards see `version` as the server's version
    // (its server_version parameter); empty: the server's own.
    void showServerVersion(const std::string &version);
    // Connections made afterwards see every error the server sends as a
    // server set to another language sends it: its text replaced by `text`
    // and its severity by "致命错误", its SQLSTATE and the rest the server's.
    // Empty: as sent.
    void speakErrors(const std::string &text);
    // Connections made afterwards see every transaction ID the server tells
    // (a txid_current() column) raised by `by`: IDs this server has never
    // given, as a workstation holds after its server was replaced by a
    // promoted standby or a cluster restored from files. 0: as told.
    void raiseTransactionIds(long long by) { m_raiseIds = by; }

private:
    struct Link;
    void acceptLoop();
    void relay(int client);
    bool isQuietAt(const std::string &message, const std::string &application);

    std::string m_host;
    int m_targetPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<Cut> m_cut{Cut::None};
    std::atomic<bool> m_refuse{false};
    std::atomic<int> m_cuts{0};
    std::atomic<int> m_generation{0}; // links of an older generation close
    std::atomic<int> m_open{0};
    std::atomic<int> m_delayMs{0};
    std::atomic<long long> m_raiseIds{0};
    std::string m_version; // guarded by m_mutex
    std::string m_errorText; // guarded by m_mutex
    std::string m_cutApplication; // guarded by m_cutMutex
    std::string m_quietStatement; // guarded by m_cutMutex
    std::string m_quietApplication; // guarded by m_cutMutex
    std::atomic<bool> m_quietArmed{false};
    std::atomic<bool> m_allQuiet{false};
    std::mutex m_cutMutex;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_links;
};

} // namespace okvtest
