// The data server's task-request listener: a thread of its own that accepts one connection at a time on
// the configured address (loopback unless told otherwise), reads one signed request frame with a time
// limit, checks it (WFUNX/shell/taskrequest.h) and hands it to the block the data-server window supplies.
// No answer goes back. Every refused request leaves an event-log line with the reason and the peer.
//
// The thread waits in slices (accept and read with short time limits) and tests its stop flag between
// them, so stop() returns quickly also while a client is connected and sends nothing.
#pragma once

#include "WFUNX/shell/taskrequest.h"
#include "platform/net/tcp.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zem {

class ServerThread {
public:
    struct Options {
        std::string address;  // empty: 127.0.0.1
        int port = 0;         // 0: the system picks one (tests)
        std::string secret;   // the installation's task secret
        // A connection that has not delivered its frame within this time is closed.
        std::chrono::milliseconds readDeadline{3000};
        // How long one wait lasts before the stop flag is tested again.
        std::chrono::milliseconds slice{200};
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
    // Ends the listener and returns once its thread has ended; nothing when it never started.
    void stop();

    // What the window supplies after the start. A request that comes before the block is refused.
    void setIpDisplay(Display display);
    void setUserDisplay(Display display);
    void setExeBlock(ExeBlock block);
    // The reference number of the last request that passed the frame check.
    std::string lastDataRef() const;
    // Seconds since 1970 UTC; tests give their own clock.
    void setClock(std::function<int64_t()> clock);

private:
    void run();
    void serve(xb::net::TcpConnection& connection);
    // Reads the frame: the bytes, or false with the reason (closed, incomplete, too long, stopped).
    bool readFrame(xb::net::TcpConnection& connection, std::string& frame, std::string& why);
    void refuse(const std::string& peer, const std::string& why);

    Options options_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> port_{0};
    std::thread thread_;
    xb::net::TcpListener socket_;
    TaskRequestCheck check_;

    mutable std::mutex mutex_;
    Display ipDisplay_, userDisplay_;
    ExeBlock exeBlock_;
    std::string lastDataRef_;
    std::function<int64_t()> clock_;
};

}  // namespace zem
