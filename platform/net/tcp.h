// What the runtime's socket functions gave the system: a TCP client that connects within a bounded time,
// sends a message and closes (SocketOpen, SocketSend, SocketClose), and the listening side that reads
// messages of known length from many connections side by side (waitReadable, readAvailable). POSIX
// sockets; no thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xb::net {

class TcpListener;

// A connected stream socket; closed when the object goes. Move-only.
class TcpConnection {
public:
    TcpConnection() = default;
    ~TcpConnection();
    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Connects to host (a numeric address or a name) and port, giving up after timeout. On failure the
    // object is not open, error is the system's error number (never 0) and why says which call failed.
    static TcpConnection connect(const std::string& host, int port, std::chrono::milliseconds timeout, int& error,
                                 std::string* why = nullptr);

    bool isOpen() const { return fd_ >= 0; }
    // Sends every byte (a peer that has gone raises no signal); false when the connection broke.
    bool sendAll(std::string_view bytes);
    // Reads exactly n bytes, waiting at most timeout in all; false (out partly filled) at the end of the
    // stream, on an error or when the time is up.
    bool readExactly(size_t n, std::string& out, std::chrono::milliseconds timeout);
    // What has arrived, at most max bytes, appended to out without waiting.
    enum class Read { Bytes, Nothing, End };
    Read readAvailable(size_t max, std::string& out);
    // The peer's numeric address ("" when not connected).
    std::string peerAddress() const;
    void close();

private:
    friend class TcpListener;
    friend bool waitReadable(const TcpListener*, const std::vector<const TcpConnection*>&, std::vector<bool>&,
                             std::chrono::milliseconds);
    explicit TcpConnection(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// A listening socket on one address and port (port 0: the system picks one, see port()).
class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds and listens; false with the reason when the address or port cannot be taken.
    bool listen(const std::string& address, int port, std::string* why = nullptr);
    int port() const { return port_; }
    // The next connection, waiting at most timeout; not open when none came.
    TcpConnection accept(std::chrono::milliseconds timeout);
    void close();

private:
    friend bool waitReadable(const TcpListener*, const std::vector<const TcpConnection*>&, std::vector<bool>&,
                             std::chrono::milliseconds);
    int fd_ = -1;
    int port_ = 0;
};

// Waits at most timeout until the listener (may be null) has a connection waiting or one of the
// connections has bytes or its end. ready gets one flag per connection; true when the listener is ready.
bool waitReadable(const TcpListener* listener, const std::vector<const TcpConnection*>& connections,
                  std::vector<bool>& ready, std::chrono::milliseconds timeout);

}  // namespace xb::net
