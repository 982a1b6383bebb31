// The TCP client and listener over the loopback interface: a message arrives whole, a refused or
// unanswered connection reports an error within its time, a short message is not taken for a whole one.
#include "platform/net/tcp.h"
#include "platform/testsupport/closedport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using xb::net::TcpConnection;
using xb::net::TcpListener;
using Clock = std::chrono::steady_clock;

TEST(Tcp, AMessageArrivesWholeAtTheListener)
{
    TcpListener listener;
    std::string why;
    // Port 0 lets the system pick a free port, so test runs side by side do not collide.
    ASSERT_TRUE(listener.listen("127.0.0.1", 0, &why)) << why;
    ASSERT_GT(listener.port(), 0);
    const std::string message(65, 'x');
    std::thread client([&] {
        // Starts at -1, so that the check for 0 proves that connect wrote it.
        int error = -1;
        TcpConnection c = TcpConnection::connect("127.0.0.1", listener.port(), 2s, error);
        EXPECT_EQ(error, 0);
        // Pieces of 30 and 35 bytes with a pause between them will normally reach readExactly in
        // separate recv calls, which it has to join.
        EXPECT_TRUE(c.sendAll(message.substr(0, 30)));
        std::this_thread::sleep_for(20ms);  // the message in two pieces
        EXPECT_TRUE(c.sendAll(message.substr(30)));
    });
    TcpConnection in = listener.accept(2s);
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(in.peerAddress(), "127.0.0.1");
    std::string got;
    EXPECT_TRUE(in.readExactly(65, got, 2s));
    EXPECT_EQ(got, message);
    // After the join the client's connection object is gone and its socket closed, so the last
    // read meets the end of the stream instead of waiting out its second.
    client.join();
    // The client has closed: nothing more comes.
    EXPECT_FALSE(in.readExactly(1, got, 1s));
}

TEST(Tcp, AShortMessageIsNotTakenForAWholeOne)
{
    TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    int error = -1;
    TcpConnection c = TcpConnection::connect("localhost", listener.port(), 2s, error);
    ASSERT_EQ(error, 0);
    // The system completes the handshake for the listening queue, so connect returns before accept
    // is called and one thread is enough.
    TcpConnection in = listener.accept(2s);
    ASSERT_TRUE(in.isOpen());
    ASSERT_TRUE(c.sendAll("abc"));
    std::string got;
    const auto start = Clock::now();
    // With 3 of 10 bytes there and the sender still open, the time-out alone can end the read; the
    // bytes received so far stay in got.
    EXPECT_FALSE(in.readExactly(10, got, 200ms)) << "the sender still holds the connection open";
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(got, "abc");
}

TEST(Tcp, AFailedConnectionReportsAnErrorWithinItsTime)
{
    const int freePort = oxa::test::closedPort();
    ASSERT_NE(freePort, 0);
    // The port and empty-host cases end in the argument check and the unknown name in the lookup,
    // since .invalid is reserved never to resolve. The refused case is the one that gets as far as
    // a socket.
    struct Case {
        const char* name;
        std::string host;
        int port;
    } cases[] = {
        {"refused", "127.0.0.1", freePort},
        {"no port", "127.0.0.1", 0},
        {"port out of range", "127.0.0.1", 70000},
        {"no host", "", 4000},
        {"unknown name", "no-such-host.invalid", 4000},
    };
    for (const Case& c : cases) {
        int error = 0;
        std::string why;
        const auto start = Clock::now();
        TcpConnection conn = TcpConnection::connect(c.host, c.port, 2s, error, &why);
        EXPECT_FALSE(conn.isOpen()) << c.name;
        EXPECT_NE(error, 0) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_LT(Clock::now() - start, 3s) << c.name;
        EXPECT_FALSE(conn.sendAll("x")) << c.name;
    }
}

// A listener whose queue is full drops further handshakes: the connect must give up at its time-out
// instead of the system's minutes.
TEST(Tcp, AnUnansweredConnectGivesUpAtItsTimeout)
{
    // A plain socket, because TcpListener asks for a queue of SOMAXCONN and this test needs one
    // that fills quickly.
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(server, 0), 0);
    socklen_t len = sizeof sa;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&sa), &len);
    const int port = ntohs(sa.sin_port);

    // Holds the client ends open while the queue fills; nothing here calls accept, so no place in
    // it becomes free.
    std::vector<TcpConnection> queued;
    bool timedOut = false;
    // How many connections fit with a backlog of 0 is up to the system, so up to 8 are tried; the
    // first that fails must fail by time-out.
    for (int i = 0; i < 8 && !timedOut; ++i) {
        int error = 0;
        const auto start = Clock::now();
        TcpConnection c = TcpConnection::connect("127.0.0.1", port, 300ms, error);
        const auto took = Clock::now() - start;
        if (c.isOpen()) {
            queued.push_back(std::move(c));
            continue;
        }
        timedOut = true;
        EXPECT_EQ(error, ETIMEDOUT);
        EXPECT_GE(took, 250ms);
        EXPECT_LT(took, 1500ms);
    }
    EXPECT_TRUE(timedOut) << "the listener's queue never filled";
    ::close(server);
}

TEST(Tcp, ATakenPortCannotBeListenedOnTwice)
{
    TcpListener first, second;
    ASSERT_TRUE(first.listen("127.0.0.1", 0));
    std::string why;
    EXPECT_FALSE(second.listen("127.0.0.1", first.port(), &why));
    // The clash shows in bind, not in the address lookup, and the message has to name that call.
    EXPECT_NE(why.find("bind"), std::string::npos) << why;
    // After the failed listen there is no descriptor, so accept returns at once.
    EXPECT_FALSE(second.accept(10ms).isOpen());
}

}  // namespace
