#include "WFUNX/tasks/serverthread.h"

#include "WFUNX/shell/eventlog.h"
#include "platform/macro/callstack.h"
#include "platform/macro/error.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace zem {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";
// After a whole frame the sender closes; one that keeps the connection open is served after this.
constexpr std::chrono::milliseconds kEndGrace{100};
// Connections taken from the queue in one round, before the open ones are read again.
constexpr int kAcceptsPerRound = 64;
constexpr std::chrono::minutes kMinute{1};

// The frame check's reasons, as the event log shows them.
std::string german(const std::string& why)
{
    if (why == "wrong length")
        return "falsche Länge";
    if (why == "wrong signature")
        return "Signatur ungültig (falscher Schlüssel oder verändert)";
    if (why == "time stamp out of range")
        return "Zeitstempel außerhalb von 120 Sekunden";
    if (why == "request replayed")
        return "Auftrag wiederholt gesendet";
    if (why == "no task secret")
        return "kein Aufgabenschlüssel";
    return why;
}

}  // namespace

ServerThread::ServerThread(Options options)
    : options_(std::move(options)), check_(options_.secret), limit_(options_.refusalRowsPerMinute)
{
    clock_ = [] { return int64_t(std::time(nullptr)); };
}

ServerThread::~ServerThread() { stop(); }

bool ServerThread::start(std::string* why)
{
    if (running_.load())
        return true;
    const std::string address = options_.address.empty() ? std::string(kLoopback) : options_.address;
    if (!socket_.listen(address, options_.port, why))
        return false;
    port_ = socket_.port();
    stopping_ = false;
    ended_ = false;
    running_ = true;
    thread_ = std::thread([this] {
        run();
        ended_ = true;
    });
    return true;
}

void ServerThread::stop()
{
    stopping_ = true;
    if (thread_.joinable()) {
        // A request being served may wait for the GUI thread (the window's count): a stop there runs those
        // calls until the listener has ended, else each would wait for the other for ever.
        if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
            while (!ended_.load()) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        thread_.join();
    }
    socket_.close();
    port_ = 0;
    running_ = false;
}

void ServerThread::setIpDisplay(Display display)
{
    std::lock_guard lock(mutex_);
    ipDisplay_ = std::move(display);
}

void ServerThread::setUserDisplay(Display display)
{
    std::lock_guard lock(mutex_);
    userDisplay_ = std::move(display);
}

void ServerThread::setExeBlock(ExeBlock block)
{
    std::lock_guard lock(mutex_);
    exeBlock_ = std::move(block);
}

std::string ServerThread::lastDataRef() const
{
    std::lock_guard lock(mutex_);
    return lastDataRef_;
}

void ServerThread::setClock(std::function<int64_t()> clock)
{
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

struct ServerThread::Client {
    xb::net::TcpConnection connection;
    std::string peer;
    std::string frame;
    Clock::time_point deadline;
    Clock::time_point whole{};  // when the frame was complete; then the end of the stream is awaited
};

void ServerThread::run()
{
    OXA_PROC("SERVERTHREAD");
    std::vector<std::unique_ptr<Client>> clients;
    while (!stopping_.load()) {
        auto now = Clock::now();
        auto wake = now + options_.slice;
        std::vector<const xb::net::TcpConnection*> connections;
        for (const auto& c : clients) {
            wake = std::min(wake, c->whole != Clock::time_point{} ? c->whole + kEndGrace : c->deadline);
            connections.push_back(&c->connection);
        }
        std::vector<bool> ready;
        const auto wait = std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(wake - now));
        const bool incoming = xb::net::waitReadable(&socket_, connections, ready, wait);
        if (stopping_.load())
            break;
        now = Clock::now();
        std::vector<std::unique_ptr<Client>> open;
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = *clients[i];
            bool done = ready[i] && take(c);
            if (!done && c.whole != Clock::time_point{} && now >= c.whole + kEndGrace) {
                // A whole frame whose sender keeps the connection open.
                serve(c.peer, c.frame);
                done = true;
            } else if (!done && c.whole == Clock::time_point{} && now >= c.deadline) {
                refuse(c.peer, c.frame.empty() ? "nichts gesendet innerhalb der Frist" : "unvollständig innerhalb der Frist");
                done = true;
            }
            if (!done)
                open.push_back(std::move(clients[i]));
        }
        clients = std::move(open);
        for (int n = 0; incoming && n < kAcceptsPerRound; ++n) {
            xb::net::TcpConnection connection = socket_.accept(std::chrono::milliseconds(0));
            if (!connection.isOpen())
                break;
            auto c = std::make_unique<Client>();
            c->connection = std::move(connection);
            c->peer = c->connection.peerAddress();
            c->deadline = Clock::now() + options_.readDeadline;
            // What it sent while it waited to be taken is read at once: a request that came whole is served
            // however full the listener is.
            if (take(*c))
                continue;
            if (clients.size() >= options_.maxConnections && !makeRoom(clients)) {
                if (c->whole != Clock::time_point{})
                    serve(c->peer, c->frame);
                else
                    refuse(c->peer, "zu viele offene Verbindungen");
                continue;
            }
            clients.push_back(std::move(c));
        }
        logCounts(false);
    }
    // Connections still open when the listener ends were not refused: nothing is logged for them.
    clients.clear();
    logCounts(true);
    running_ = false;
}

bool ServerThread::makeRoom(std::vector<std::unique_ptr<Client>>& clients)
{
    // Silent connections that come back as soon as they are closed would else keep every place taken and
    // each new connection, a workstation's request among them, would be closed unread.
    const auto oldest = std::min_element(clients.begin(), clients.end(), [](const auto& a, const auto& b) {
        const bool aSilent = a->frame.empty(), bSilent = b->frame.empty();
        return aSilent != bSilent ? aSilent : a->deadline < b->deadline;
    });
    if (oldest == clients.end() || !(*oldest)->frame.empty())
        return false;
    refuse((*oldest)->peer, "nichts gesendet, der Platz für eine neue Verbindung gebraucht");
    clients.erase(oldest);
    return true;
}

bool ServerThread::take(Client& c)
{
    // One byte more than a frame is read, to see a frame that is too long.
    const auto read = c.connection.readAvailable(taskreq::FrameBytes + 1 - c.frame.size(), c.frame);
    if (c.frame.size() > taskreq::FrameBytes) {
        refuse(c.peer, "falsche Länge (zu lang)");
        return true;
    }
    if (read == xb::net::TcpConnection::Read::End) {
        if (c.frame.size() == taskreq::FrameBytes)
            serve(c.peer, c.frame);
        else
            refuse(c.peer, c.frame.empty() ? "Verbindung ohne Auftrag geschlossen" : "falsche Länge (zu kurz)");
        return true;
    }
    if (c.frame.size() == taskreq::FrameBytes && c.whole == Clock::time_point{})
        c.whole = Clock::now();
    return false;
}

void ServerThread::serve(const std::string& peer, const std::string& frame)
{
    std::string why;
    int64_t now = 0;
    {
        std::lock_guard lock(mutex_);
        now = clock_();
    }
    TaskRequest request;
    if (!check_.open(frame, now, request, &why)) {
        refuse(peer, german(why));
        return;
    }
    Display ip, user;
    ExeBlock block;
    {
        std::lock_guard lock(mutex_);
        lastDataRef_ = request.refNr;
        ip = ipDisplay_;
        user = userDisplay_;
        block = exeBlock_;
    }
    // The texts are signed but chosen by the sender: a control character in them must not reach the
    // window or the event log as it is.
    const std::string shownUser = xb::escapeControls(request.user);
    if (ip)
        ip(peer);
    if (user)
        user(shownUser);
    // A request signed with the secret, fresh and new, that is not carried out has a row of its own: it
    // cannot be one of a flood, whose rows are counted.
    const std::string named = " (Aufgabe " + xb::escapeControls(request.refNr) + ", Liste " +
                              xb::escapeControls(request.mask) + ", Benutzer " + shownUser + ")";
    if (!block) {
        refuse(peer, "Server nicht bereit" + named, true);
        return;
    }
    if (!block(request, peer, why))
        refuse(peer, why + named, true);
}

void ServerThread::refuse(const std::string& peer, const std::string& why, bool ownRow)
{
    ++refused_;
    const std::string source = peer.empty() ? std::string("?") : peer;
    if (ownRow || limit_.admit(source, Clock::now()))
        ZemWriteEp(-1, "Aufgabenauftrag von " + source + " abgelehnt: " + why, art::DataServer);
}

void ServerThread::logCounts(bool all)
{
    for (const RefusalLimit::Count& c : limit_.due(Clock::now(), all))
        ZemWriteEp(-1, "Aufgabenaufträge von " + c.peer + " abgelehnt: " + std::to_string(c.count) +
                           " weitere innerhalb einer Minute, nicht einzeln protokolliert",
                   art::DataServer);
}

bool RefusalLimit::admit(const std::string& peer, Clock::time_point now)
{
    auto [it, fresh] = sources_.try_emplace(peer, Source{now});
    Source& s = it->second;
    // A minute over with refusals counted keeps counting until due() has taken them.
    if (!fresh && now - s.start >= kMinute && s.counted == 0)
        s = Source{now};
    if (s.counted == 0 && s.rows < rowsPerMinute_) {
        ++s.rows;
        return true;
    }
    ++s.counted;
    return false;
}

std::vector<RefusalLimit::Count> RefusalLimit::due(Clock::time_point now, bool all)
{
    std::vector<Count> out;
    for (auto it = sources_.begin(); it != sources_.end();) {
        if (!all && now - it->second.start < kMinute) {
            ++it;
            continue;
        }
        if (it->second.counted > 0)
            out.push_back({it->first, it->second.counted});
        it = sources_.erase(it);
    }
    return out;
}

}  // namespace zem
