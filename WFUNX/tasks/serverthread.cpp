#include "WFUNX/tasks/serverthread.h"

#include "WFUNX/shell/eventlog.h"
#include "platform/macro/callstack.h"
#include "platform/macro/error.h"

#include <ctime>

namespace zem {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";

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

ServerThread::ServerThread(Options options) : options_(std::move(options)), check_(options_.secret)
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
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void ServerThread::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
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

void ServerThread::run()
{
    OXA_PROC("SERVERTHREAD");
    while (!stopping_.load()) {
        xb::net::TcpConnection connection = socket_.accept(options_.slice);
        if (connection.isOpen())
            serve(connection);
    }
    running_ = false;
}

bool ServerThread::readFrame(xb::net::TcpConnection& connection, std::string& frame, std::string& why)
{
    frame.clear();
    const auto deadline = Clock::now() + options_.readDeadline;
    while (frame.size() < taskreq::FrameBytes) {
        if (stopping_.load()) {
            why = "Server wird beendet";
            return false;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            why = frame.empty() ? "nichts gesendet innerhalb der Frist" : "unvollständig innerhalb der Frist";
            return false;
        }
        const auto slice = std::min(options_.slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        std::string part;
        const auto before = Clock::now();
        const bool whole = connection.readExactly(taskreq::FrameBytes - frame.size(), part, slice);
        frame += part;
        if (whole)
            break;
        // A read that ends before its slice without bytes met the end of the stream (or an error).
        if (part.empty() && Clock::now() - before < slice / 2) {
            why = frame.empty() ? "Verbindung ohne Auftrag geschlossen" : "falsche Länge (zu kurz)";
            return false;
        }
    }
    // A frame is followed by the end of the stream; one more byte makes it too long.
    std::string extra;
    if (connection.readExactly(1, extra, std::min(options_.slice, std::chrono::milliseconds(100)))) {
        why = "falsche Länge (zu lang)";
        return false;
    }
    return true;
}

void ServerThread::serve(xb::net::TcpConnection& connection)
{
    const std::string peer = connection.peerAddress();
    std::string frame, why;
    if (!readFrame(connection, frame, why)) {
        if (!stopping_.load())
            refuse(peer, why);
        return;
    }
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
    if (!block) {
        refuse(peer, "Server nicht bereit");
        return;
    }
    if (!block(request, peer, why))
        refuse(peer, why + " (Aufgabe " + xb::escapeControls(request.refNr) + ", Liste " +
                         xb::escapeControls(request.mask) + ", Benutzer " + shownUser + ")");
}

void ServerThread::refuse(const std::string& peer, const std::string& why)
{
    ZemWriteEp(-1, "Aufgabenauftrag von " + (peer.empty() ? std::string("?") : peer) + " abgelehnt: " + why,
               art::DataServer);
}

}  // namespace zem
