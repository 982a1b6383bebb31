// The data server's task-request listener: a thread of its own that accepts connections on the configured
// address (loopback unless told otherwise) and reads them side by side, each with a short time limit for
// its one signed request frame; it checks each frame (WFUNX/shell/taskrequest.h) and hands it to the
// block the data-server window supplies. No answer goes back. Refused requests go to the event log with
// the reason and the peer, a few per source and minute; the rest are counted and logged as one row. A
// signed request that is not carried out always has a row of its own. With every place taken, a new
// connection takes the place of the one that has waited longest without sending anything.
//
// The thread waits in slices and tests its stop flag between them, so stop() returns quickly also while
// clients are connected and send nothing.
#pragma once

#include "WFUNX/shell/taskrequest.h"
#include "platform/net/tcp.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zem {

// Refused requests in the event log: per source the first few of a minute get a row each, the rest are
// counted, and the count goes into one row when that minute is over (or the listener ends).
class RefusalLimit {
public:
    using Clock = std::chrono::steady_clock;
    explicit RefusalLimit(int rowsPerMinute) : rowsPerMinute_(rowsPerMinute) {}
    // True when this refusal gets a row of its own; otherwise it is counted.
    bool admit(const std::string& peer, Clock::time_point now);
    struct Count {
        std::string peer;
        long count = 0;
    };
    // The counts of the sources whose minute is over (all of them when all), taken out.
    std::vector<Count> due(Clock::time_point now, bool all = false);

private:
    struct Source {
        Clock::time_point start;
        int rows = 0;
        long counted = 0;
    };
    int rowsPerMinute_;
    std::map<std::string, Source> sources_;
};

class ServerThread {
public:
    struct Options {
        std::string address;  // empty: 127.0.0.1
        int port = 0;         // 0: the system picks one (tests)
        std::string secret;   // the installation's task secret
        // A connection that has not delivered its frame within this time is closed (a frame is 105 bytes).
        std::chrono::milliseconds readDeadline{500};
        // How long one wait lasts before the stop flag is tested again.
        std::chrono::milliseconds slice{200};
        // Event-log rows of refused requests per source and minute; the rest are counted.
        int refusalRowsPerMinute = 3;
        // Connections read at once; one more takes the place of the oldest silent one, or, where every one
        // has sent something, is closed (and refused) unless it came with its whole frame.
        size_t maxConnections = 256;
    };
    // Carries out a checked request from peer; false with the reason (German, for the event log) when it
    // is refused.
    using ExeBlock = std::function<bool(const TaskRequest& request, const std::string& peer, std::string& why)>;
    using Display = std::function<void(const std::string& text)>;

    explicit ServerThread(Options options);
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    // Binds and starts the thread; false with the reason when the address or port cannot be taken.
    bool start(std::string* why = nullptr);
    bool active() const { return running_.load(); }
    // The port listened on (the one the system picked for port 0); 0 when not listening.
    int port() const { return port_.load(); }
    // Ends the listener and returns once its thread has ended; nothing when it never started. On the GUI
    // thread it goes on running what a request being served waits for there meanwhile (the window's count).
    void stop();

    // What the window supplies, before the start: a request that comes before the block is refused.
    void setIpDisplay(Display display);
    void setUserDisplay(Display display);
    void setExeBlock(ExeBlock block);
    // The reference number of the last request that passed the frame check.
    std::string lastDataRef() const;
    // Seconds since 1970 UTC; tests give their own clock.
    void setClock(std::function<int64_t()> clock);
    // Requests refused so far (each one, logged in a row of its own or counted).
    long refused() const { return refused_.load(); }

private:
    struct Client;
    void run();
    // Reads what a client sent; true when it is done with (served or refused).
    bool take(Client& client);
    // Serves a whole frame.
    void serve(const std::string& peer, const std::string& frame);
    // Logs a refusal: a row of its own for a signed request (ownRow), else as the minute's limit lets it.
    void refuse(const std::string& peer, const std::string& why, bool ownRow = false);
    // A place for a new connection when all are taken: the connection that has waited longest without
    // sending anything is closed (and refused); false when every one has sent something.
    bool makeRoom(std::vector<std::unique_ptr<Client>>& clients);
    void logCounts(bool all);

    Options options_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};  // the thread has left its loop
    std::atomic<int> port_{0};
    std::thread thread_;
    xb::net::TcpListener socket_;
    TaskRequestCheck check_;
    RefusalLimit limit_;
    std::atomic<long> refused_{0};

    mutable std::mutex mutex_;
    Display ipDisplay_, userDisplay_;
    ExeBlock exeBlock_;
    std::string lastDataRef_;
    std::function<int64_t()> clock_;
};

}  // namespace zem
