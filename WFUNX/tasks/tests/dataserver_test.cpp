// The data server's task-request listener on 127.0.0.1 with frames signed as workstations sign them: a
// valid request runs its stored selection on behalf of its user; a refused request leaves a line in the
// event log (a few per source and minute, the rest counted) and starts nothing; silent clients neither
// block the next one nor the stop.
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/tasks/dataserver.h"
#include "WFUNX/tasks/serverthread.h"
#include "WFUNX/tasks/tests/enginefixture.h"

#include "WFUNX/shell/tasksecret.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <unistd.h>

namespace enginetest {
namespace {

using namespace std::chrono_literals;
using xb::net::TcpConnection;

const std::string kSecret(32, 'k');
constexpr int64_t kNow = 1'800'000'000;

// The event log's data-server lines; a long text goes on in further rows without the system's INFO.
std::vector<std::string> serverLines()
{
    std::vector<std::string> lines;
    bool serverEntry = false;
    for (const std::string& r : dicttest::records(dicttest::path("RunError", "C"), {"INFO", "ART", "DURCHF"})) {
        const size_t art = r.find('|');
        const std::string info = r.substr(0, art);
        const std::string rest = r.substr(art + 1);
        if (info.empty() && serverEntry && !lines.empty()) {
            lines.back() += rest.substr(rest.find('|') + 1);
            continue;
        }
        serverEntry = rest.rfind("D|", 0) == 0;
        if (serverEntry)
            lines.push_back(rest.substr(2));
    }
    return lines;
}

struct ServerOptions {
    std::string address;
    std::chrono::milliseconds deadline = 3000ms;
    int rowsPerMinute = 3;
};

class DataServerRequestTest : public TaskEngineTest {
protected:
    void SetUp() override
    {
        TaskEngineTest::SetUp();
        zem::ZemDef().set(zem::ZD::USrTasks, Value::array({Value(xb::ObjectRef(descriptor_))}));
        dicttest::fill(dicttest::path("USER", "C", "C"), {{{"USER", Value("ERIKA")}, {"USERNR", Value("7")}}});
        addTask("0000000042", {{"Gerade", "=", "x"}});
        // A task of the article list.
        dicttest::fill(dicttest::path("TASKS", "D"), {{{"DATAREFNR", Value("0000000043")},
                                                      {"MASKE", Value("560TASK")},
                                                      {"BEZEICH", Value("Artikelaufgabe")}}});
        setStatus("0000000042", "OK", xb::Date());
    }
    void TearDown() override
    {
        if (server)
            server->stop();
        TaskEngineTest::TearDown();
    }

    static void setStatus(const char* refNr, const char* status, xb::Date day, const char* time = "")
    {
        tasktest::storeTask(refNr, {{"STATUS", Value(status)}, {"DATUM", Value(day)}, {"ZEIT", Value(time)}});
    }

    void listen(ServerOptions o = {})
    {
        zem::ServerThread::Options options{.address = o.address, .port = 0, .secret = kSecret,
                                           .readDeadline = o.deadline, .slice = 100ms,
                                           .refusalRowsPerMinute = o.rowsPerMinute};
        server = std::make_unique<zem::ServerThread>(options);
        server->setClock([] { return kNow; });
        std::string why;
        ASSERT_TRUE(server->start(&why)) << why;
        server->setIpDisplay([this](const std::string& t) {
            std::lock_guard lock(shownMutex);
            shownIp = t;
        });
        server->setUserDisplay([this](const std::string& t) {
            std::lock_guard lock(shownMutex);
            shownUser = t;
        });
        server->setExeBlock([](const zem::TaskRequest& r, const std::string&, std::string& why) {
            return zem::TbStartSocketTAsk(r.refNr, r.mask, r.user, &why);
        });
    }

    static std::string frame(const std::string& user = "Erika", const std::string& mask = "2000",
                             const std::string& ref = "0000000042", int64_t at = kNow,
                             const std::string& secret = kSecret)
    {
        return zem::sealTaskRequest(zem::taskRequestText(user, mask, ref), secret, at);
    }
    TcpConnection connect(const std::string& host = "127.0.0.1")
    {
        int error = 0;
        std::string why;
        TcpConnection c = TcpConnection::connect(host, server->port(), 2000ms, error, &why);
        EXPECT_TRUE(c.isOpen()) << why;
        return c;
    }
    void send(const std::string& bytes)
    {
        TcpConnection c = connect();
        c.sendAll(bytes);
    }
    // Waits until the event log holds n data-server lines.
    static bool linesReach(size_t n)
    {
        return waitFor([n] { return serverLines().size() >= n; }, 20s);
    }
    bool taskEnded(const char* ref)
    {
        return waitFor([ref] { return tasktest::task(ref, {"STATUS"}) == "OK" &&
                                      zem::ZemDef().GetPointer(Value(ref)) == 0; },
                       60s);
    }

    std::unique_ptr<zem::ServerThread> server;
    std::mutex shownMutex;
    std::string shownIp, shownUser;
};

TEST_F(DataServerRequestTest, AValidRequestRunsTheTaskForItsUser)
{
    listen();
    setStatus("0000000042", "", xb::Date());
    send(frame());
    ASSERT_TRUE(waitFor([] { return tasktest::task("0000000042", {"STATUS"}) == "OK"; }, 60s))
        << tasktest::task("0000000042", {"STATUS"});
    ASSERT_TRUE(taskEnded("0000000042"));
    // Every second record of the test addresses is even.
    EXPECT_EQ(resultRefs("0000000042").size(), size_t(kAddresses / 2));
    EXPECT_EQ(tasktest::task("0000000042", {"ANZAHL", "USER"}), "500.00|" + xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::User)));
    EXPECT_EQ(server->lastDataRef(), "0000000042");
    {
        std::lock_guard lock(shownMutex);
        EXPECT_EQ(shownIp, "127.0.0.1");
        EXPECT_EQ(shownUser, "Erika");
    }
    EXPECT_TRUE(serverLines().empty()) << serverLines().front();
}

TEST_F(DataServerRequestTest, AFrameInTwoPiecesIsAccepted)
{
    listen();
    const std::string f = frame();
    TcpConnection c = connect();
    c.sendAll(f.substr(0, 30));
    std::this_thread::sleep_for(300ms);
    c.sendAll(f.substr(30));
    c.close();
    ASSERT_TRUE(waitFor([] { return tasktest::task("0000000042", {"STATUS"}) == "OK" && !resultRefs("0000000042").empty() &&
                                    resultRefs("0000000042").front() != "none"; },
                        60s));
    ASSERT_TRUE(taskEnded("0000000042"));
    EXPECT_TRUE(serverLines().empty());
}

// The listener stopped on the GUI thread while a request it serves waits for that thread (as the window's
// count does): the stop runs the waiting call and returns once the listener has ended.
TEST_F(DataServerRequestTest, AStopOnTheGuiThreadWhileARequestWaitsForItReturns)
{
    listen();
    std::atomic<bool> inside{false}, ran{false};
    server->setExeBlock([&](const zem::TaskRequest&, const std::string&, std::string&) {
        inside = true;
        xb::xbp::onGui([&] { ran = true; });
        return true;
    });
    send(frame());
    // Waits without running the GUI thread's events, as a test's end or a close does.
    for (int i = 0; i < 60'000 && !inside.load(); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(inside.load());
    server->stop();
    EXPECT_TRUE(ran.load());
    EXPECT_FALSE(server->active());
}

TEST_F(DataServerRequestTest, RefusedRequestsLeaveALineAndStartNothing)
{
    listen({.address = "", .deadline = 3000ms, .rowsPerMinute = 100});
    const std::string valid = frame("Erika", "2000", "0000000099");
    std::string longer = frame();
    longer.push_back('x');
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"wrong secret", frame("Erika", "2000", "0000000042", kNow, std::string(32, 'x')), "Signatur"},
        {"stale stamp", frame("Erika", "2000", "0000000042", kNow - 121), "Zeitstempel"},
        {"future stamp", frame("Erika", "2000", "0000000042", kNow + 121), "Zeitstempel"},
        {"unknown task", valid, "Aufgabe nicht gefunden"},
        {"replay", valid, "wiederholt"},
        {"task of another module", frame("Erika", "2000", "0000000043"), "gehört nicht"},
        {"unknown mask", frame("Erika", "9999", "0000000042"), "keine Liste"},
        {"unknown user", frame("Mallory", "2000", "0000000042"), "Benutzer unbekannt"},
        // A forged line or a terminal sequence in the user's name is shown escaped.
        {"control characters", frame("Mal\x1b[2J\nlory", "2000", "0000000042"), "Benutzer unbekannt"},
        {"one byte short", frame().substr(0, zem::taskreq::FrameBytes - 1), "zu kurz"},
        {"one byte long", longer, "zu lang"},
    };
    size_t lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(c.bytes);
        ASSERT_TRUE(linesReach(++lines));
        const std::string line = serverLines().back();
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_NE(line.find("127.0.0.1"), std::string::npos) << line;
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char ch) { return ch >= 0 && ch < 0x20; })) << line;
        EXPECT_EQ(zem::ZemDef().GetPointer(Value("0000000042")), 0);
    }
    EXPECT_EQ(tasktest::task("0000000042", {"STATUS"}), "OK");
    EXPECT_EQ(resultRefs("0000000042"), std::vector<std::string>{"none"});
    // The name with control characters is in the log escaped, in whichever rows its line took.
    ASSERT_TRUE(waitFor([] {
        std::string all;
        for (const std::string& r : dicttest::records(dicttest::path("RunError", "C"), {"DURCHF"}))
            all += r;
        return all.find("Mal\\x1B[2J\\x0Alory") != std::string::npos;
    }, 5s));
    for (const std::string& r : dicttest::records(dicttest::path("RunError", "C"), {"DURCHF"}))
        EXPECT_TRUE(std::none_of(r.begin(), r.end(), [](char ch) { return ch >= 0 && ch < 0x20; })) << r;
}

// The workstation marked the record "angefordert" before it sent: a refusal says so in the record, which
// else would wait for ever; an accepted request runs and ends as usual.
TEST_F(DataServerRequestTest, ARequestedTaskEndsRefusedOrRun)
{
    listen();
    setStatus("0000000042", "angefordert", xb::Date());
    send(frame("Mallory", "2000", "0000000042"));
    ASSERT_TRUE(linesReach(1));
    EXPECT_TRUE(waitFor([] { return tasktest::task("0000000042", {"STATUS"}) == "abgelehnt"; }, 10s))
        << tasktest::task("0000000042", {"STATUS"});
    setStatus("0000000042", "angefordert", xb::Date());
    send(frame("Erika", "2000", "0000000042", kNow + 1));
    ASSERT_TRUE(waitFor([] { return tasktest::task("0000000042", {"STATUS"}) == "OK"; }, 60s));
    ASSERT_TRUE(taskEnded("0000000042"));
}

// Two stations of one user ask for the same task within a second, the second while the first request's run
// goes on: two requests, not one and its replay; the run answers both, nothing is refused, and the record
// goes from "läuft" to the run's end. A frame played again is still refused.
TEST_F(DataServerRequestTest, TwoRequestsAtOnceEndWithTheOneRun)
{
    listen();
    std::atomic<int> served{0};
    server->setExeBlock([&served](const zem::TaskRequest& r, const std::string&, std::string& why) {
        const bool ok = zem::TbStartSocketTAsk(r.refNr, r.mask, r.user, &why);
        ++served;
        return ok;
    });
    addTask("0000000044", {{"Sperre", "=", "x"}});
    setStatus("0000000044", "angefordert", xb::Date());
    probe().gateAt = 10;
    const std::string first = frame("Erika", "2000", "0000000044"), second = frame("Erika", "2000", "0000000044");
    EXPECT_NE(first, second);
    send(first);
    ASSERT_TRUE(waitFor([] { return probe().atGate == 1; }, 60s));
    send(second);
    ASSERT_TRUE(waitFor([&served] { return served == 2; }, 20s)) << server->refused() << " refused";
    EXPECT_EQ(server->refused(), 0);
    EXPECT_EQ(tasktest::task("0000000044", {"STATUS"}), "läuft");
    probe().gate->open();
    ASSERT_TRUE(taskEnded("0000000044"));
    EXPECT_TRUE(serverLines().empty()) << serverLines().front();
    send(second);
    ASSERT_TRUE(linesReach(1));
    EXPECT_NE(serverLines().back().find("wiederholt"), std::string::npos) << serverLines().back();
    EXPECT_EQ(zem::ZemDef().GetPointer(Value("0000000044")), 0);
}

TEST_F(DataServerRequestTest, ATaskRunningAtAWorkstationIsNotStartedTwice)
{
    listen();
    const auto clock = zem::TaskScheduler::wallClock();
    char now[32];
    std::snprintf(now, sizeof now, "%02d:%02d:%02d", clock.now / 3600, clock.now / 60 % 60, clock.now % 60);
    setStatus("0000000042", "läuft", clock.today, now);
    send(frame());
    ASSERT_TRUE(linesReach(1));
    EXPECT_NE(serverLines().back().find("läuft an einem Arbeitsplatz"), std::string::npos) << serverLines().back();
    // A record that says "läuft" since yesterday's crash does not block the task for ever.
    setStatus("0000000042", "läuft", xb::Date(clock.today.jd - 1), now);
    send(frame("Erika", "2000", "0000000042", kNow + 1));
    ASSERT_TRUE(waitFor([] { return tasktest::task("0000000042", {"STATUS"}) == "OK"; }, 60s));
    ASSERT_TRUE(taskEnded("0000000042"));
    EXPECT_EQ(serverLines().size(), 1u);
}

TEST_F(DataServerRequestTest, ASilentClientIsClosedAtTheDeadlineAndTheNextOneServed)
{
    listen({.address = "", .deadline = 1000ms});
    TcpConnection silent = connect();
    setStatus("0000000042", "", xb::Date());
    send(frame());
    ASSERT_TRUE(linesReach(1));
    EXPECT_NE(serverLines().front().find("nichts gesendet"), std::string::npos) << serverLines().front();
    ASSERT_TRUE(taskEnded("0000000042"));
    // The server closed the silent connection: reading meets its end at once.
    std::string rest;
    EXPECT_FALSE(silent.readExactly(1, rest, 2000ms));
}

// Idle connections do not hold up a request: with 50 of them open (and a deadline that keeps them open for
// a minute) a signed request still runs.
TEST_F(DataServerRequestTest, ManyIdleConnectionsDoNotDelayARequest)
{
    listen({.address = "", .deadline = 60000ms});
    std::vector<TcpConnection> idle;
    for (int i = 0; i < 50; ++i)
        idle.push_back(connect());
    setStatus("0000000042", "", xb::Date());
    send(frame());
    EXPECT_TRUE(waitFor([this] { return server->lastDataRef() == "0000000042"; }, 20s));
    ASSERT_TRUE(taskEnded("0000000042"));
    // None of the idle ones was given up meanwhile.
    EXPECT_TRUE(serverLines().empty()) << serverLines().front();
}

// Silent clients that connect again as soon as the listener closes them, more of them than it reads at
// once: a signed request sent among them is read and run, and a signed request the server refuses leaves a
// row of its own, however many refusals of the silent ones the minute counted before it.
TEST_F(DataServerRequestTest, BehindManySilentReconnectingClientsASignedRequestIsReadAndLogged)
{
    listen({.address = "", .deadline = 500ms});
    const int port = server->port();
    std::atomic<bool> quit{false};
    std::atomic<long> reconnects{0};
    std::thread silentOnes([&] {
        const auto again = [port] {
            int error = 0;
            return TcpConnection::connect("127.0.0.1", port, 2000ms, error);
        };
        std::vector<TcpConnection> open;
        for (int i = 0; i < 300; ++i)
            open.push_back(again());
        for (const auto end = std::chrono::steady_clock::now() + 60s; !quit && std::chrono::steady_clock::now() < end;) {
            std::vector<const TcpConnection*> all;
            for (const TcpConnection& c : open)
                all.push_back(&c);
            std::vector<bool> ready;
            xb::net::waitReadable(nullptr, all, ready, 20ms);
            for (size_t i = 0; i < open.size(); ++i) {
                std::string got;
                if (!open[i].isOpen() || (ready[i] && open[i].readAvailable(16, got) == TcpConnection::Read::End)) {
                    open[i] = again();
                    ++reconnects;
                }
            }
        }
    });
    struct Join {
        std::atomic<bool>& quit;
        std::thread& t;
        ~Join()
        {
            quit = true;
            t.join();
        }
    } join{quit, silentOnes};
    ASSERT_TRUE(waitFor([&] { return reconnects.load() > 600; }, 30s)) << "the silent ones come back";
    setStatus("0000000042", "", xb::Date());
    send(frame());
    EXPECT_TRUE(waitFor([this] { return server->lastDataRef() == "0000000042"; }, 20s)) << "the request was read";
    ASSERT_TRUE(taskEnded("0000000042"));
    send(frame("Erika", "2000", "0000000099"));
    EXPECT_TRUE(waitFor([] {
        const std::vector<std::string> lines = serverLines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("Aufgabe 0000000099") != std::string::npos; });
    }, 20s)) << ::testing::PrintToString(serverLines());
}

// A flood of bad requests from one source leaves a few rows with reasons and one with the count of the rest.
TEST_F(DataServerRequestTest, AFloodOfBadRequestsLeavesAFewRowsWithACount)
{
    listen();
    const std::string bad = frame("Erika", "2000", "0000000042", kNow, std::string(32, 'x'));
    constexpr long kRequests = 1000;
    for (long i = 0; i < kRequests; ++i)
        send(bad);
    ASSERT_TRUE(waitFor([this] { return server->refused() == kRequests; }, 60s)) << server->refused();
    server->stop();
    const std::vector<std::string> lines = serverLines();
    EXPECT_LE(lines.size(), 6u) << ::testing::PrintToString(lines);
    long logged = 0;
    for (const std::string& l : lines) {
        EXPECT_NE(l.find("127.0.0.1"), std::string::npos) << l;
        const size_t counted = l.find(" weitere ");
        if (counted == std::string::npos) {
            ++logged;
            EXPECT_NE(l.find("Signatur"), std::string::npos) << l;
        } else {
            logged += std::stol(l.substr(l.rfind(' ', counted - 1) + 1));
        }
    }
    EXPECT_EQ(logged, kRequests) << ::testing::PrintToString(lines);
}

// The minute of a source: its first rows, then counting, the count taken out when the minute is over and
// a fresh minute after it; another source has its own.
TEST(RefusalLimitTest, AFewRowsAMinutePerSourceTheRestCounted)
{
    using C = zem::RefusalLimit::Clock;
    zem::RefusalLimit limit(2);
    const C::time_point t0{};
    EXPECT_TRUE(limit.admit("a", t0));
    EXPECT_TRUE(limit.admit("a", t0 + 1s));
    EXPECT_FALSE(limit.admit("a", t0 + 2s));
    EXPECT_FALSE(limit.admit("a", t0 + 59s));
    EXPECT_TRUE(limit.admit("b", t0 + 59s));
    EXPECT_TRUE(limit.due(t0 + 59s).empty());
    // Past the minute without due(): still counted, nothing lost.
    EXPECT_FALSE(limit.admit("a", t0 + 61s));
    const auto counts = limit.due(t0 + 61s);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].peer, "a");
    EXPECT_EQ(counts[0].count, 3);
    EXPECT_TRUE(limit.admit("a", t0 + 62s));
    EXPECT_TRUE(limit.admit("b", t0 + 62s));
    EXPECT_FALSE(limit.admit("b", t0 + 62s));
    const auto rest = limit.due(t0 + 62s, true);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].peer, "b");
    EXPECT_EQ(rest[0].count, 1);
}

TEST_F(DataServerRequestTest, StopEndsTheListenerWhileWaitingAndWhileAClientIsSilent)
{
    listen({.address = "", .deadline = 60000ms});
    server->stop();
    EXPECT_FALSE(server->active());
    EXPECT_EQ(server->port(), 0);

    listen({.address = "", .deadline = 60000ms});
    TcpConnection silent = connect();
    std::this_thread::sleep_for(300ms);  // the listener is in the read of the silent connection
    server->stop();
    EXPECT_FALSE(server->active());
    // Stopping it logs nothing: the client was not refused.
    EXPECT_TRUE(serverLines().empty());
    server.reset();
}

TEST_F(DataServerRequestTest, TheListenerBindsToLoopbackUnlessAnAddressIsConfigured)
{
    listen();
    int error = 0;
    // Bound to 127.0.0.1 alone: another loopback address of this host finds no listener.
    EXPECT_FALSE(TcpConnection::connect("127.0.0.2", server->port(), 1000ms, error).isOpen());
    server->stop();

    listen({.address = "127.0.0.2"});
    EXPECT_TRUE(connect("127.0.0.2").isOpen());
    EXPECT_FALSE(TcpConnection::connect("127.0.0.1", server->port(), 1000ms, error).isOpen());
    server->stop();

    zem::ServerThread wrong({.address = "300.1.2.3", .port = 0, .secret = kSecret});
    std::string why;
    EXPECT_FALSE(wrong.start(&why));
    EXPECT_FALSE(wrong.active());
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// The whole data server in this process: its thread, window, scheduler and listener. The configured port
// switches the listener on; it binds a port the system picks, read back from the server: a port probed
// free and bound later could be taken by another process meanwhile.
class DataServerWindowTest : public DataServerRequestTest {
protected:
    void SetUp() override
    {
        DataServerRequestTest::SetUp();
        ASSERT_TRUE(zem::createTaskSecret());
        zem::setDataServerBindPort(0);
        xb::ErrorRef err;
        auto wa = dbe::WorkArea::open({dicttest::path("MVALUES", "M"), "", true, false}, err);
        ASSERT_TRUE(wa);
        wa->goTo(1);
        ASSERT_TRUE(wa->lockRecord(1));
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("SOCKETPORT"), Value(kConfiguredPort)));
        EXPECT_TRUE(wa->commit());
        wa->unlockRecord(1);
        dicttest::fill(dicttest::path("TASKS", "D"), {{{"DATAREFNR", Value("0000000901")},
                                                      {"MASKE", Value(zem::kSystemTaskList)},
                                                      {"BEZEICH", Value("Zaehlen")},
                                                      {"FUNKTION", Value("Zählen")}}});
        zem::ZemDef().set(zem::ZD::SysTAsks,
                          Value::array({Value::array({Value("Zählen"), Value(xb::makeBlock([this](xb::Args a) {
                                                          ++counting;
                                                          const Value job = xb::arg(a, 0);
                                                          while (!xb::sendMethod(job, "Isterminated").toBool())
                                                              std::this_thread::sleep_for(5ms);
                                                          return Value(false);
                                                      }))})}));
        zem::setDataServerEnd([this] { ended = true; });
    }
    void TearDown() override
    {
        if (!ended && zem::dataServerWindow().isObject())
            zem::TbDSShutDown();
        EXPECT_TRUE(waitFor([] { return zem::ZemDef().GetPointer(Value(zem::kDataServerKey)) == 0; }, 60s));
        zem::setDataServerEnd({});
        zem::setDataServerBindPort(-1);
        DataServerRequestTest::TearDown();
    }
    static std::string captions(const xb::xbp::PartRef& part)
    {
        std::string out;
        for (const auto& c : part->childList()) {
            if (auto s = std::dynamic_pointer_cast<xb::xbp::XbpStatic>(c); s && s->caption.isString())
                out += s->caption.asStr() + "|";
            out += captions(c);
        }
        return out;
    }
    static std::shared_ptr<xb::xbp::XbpDialog> window()
    {
        const Value w = zem::dataServerWindow();
        return w.isObject() ? std::dynamic_pointer_cast<xb::xbp::XbpDialog>(w.asObject()) : nullptr;
    }

    static constexpr int kConfiguredPort = 1;
    std::atomic<int> counting{0};
    std::atomic<bool> ended{false};
};

TEST_F(DataServerWindowTest, StartsItsTasksTakesRequestsAndShutsDownByItsButton)
{
    zem::ZemInitDataServer(false);
    zem::ZemInitDataServer(false);
    // Every wait is for a state, with a deadline that holds on a loaded machine.
    ASSERT_TRUE(waitFor([this] { return counting == 1 && window() && zem::dataServerPort() != 0; }, 60s))
        << "counting " << counting << ", window " << bool(window()) << ", port " << zem::dataServerPort()
        << ", task " << tasktest::task("0000000901", {"STATUS"}) << ", log " << ::testing::PrintToString(tasktest::logLines());
    const int port = zem::dataServerPort();
    ASSERT_NE(port, kConfiguredPort);
    EXPECT_EQ(tasktest::task("0000000901", {"STATUS"}), "läuft");
    EXPECT_EQ(window()->getTitle(), "Datenbank Server");

    setStatus("0000000042", "", xb::Date());
    std::string why;
    ASSERT_EQ(zem::sendTaskRequest("127.0.0.1", port, "Erika", "2000", "0000000042", &why), zem::TaskSend::Sent) << why;
    ASSERT_TRUE(taskEnded("0000000042"));
    ASSERT_TRUE(waitFor([this] {
        const std::string shown = captions(window()->drawingArea());
        // The count of active tasks follows the request's end at the window's next cycle.
        return shown.find("letzter Benutzer :|Erika") != std::string::npos && shown.find("aktiv ...") != std::string::npos &&
               shown.find("letzte Aufgabe :|Testaufgabe") != std::string::npos &&
               shown.find("Aktive Aufgaben :|    1|") != std::string::npos;
    }, 60s)) << captions(window()->drawingArea());
    const std::string shown = captions(window()->drawingArea());
    for (const char* text : {"Server Start :", "bearbeitet :", "letzte Aufgabe :", "Status :", "Aktive Aufgaben :",
                             "Port :", "Aktive Aufgaben :|    1|", "Direkt Server :|läuft ...", "letzte IP Adresse :|127.0.0.1",
                             "letzter Benutzer :|Erika", "Testaufgabe", "Zaehlen"})
        EXPECT_NE(shown.find(text), std::string::npos) << text << " in " << shown;
    // The port shown is the one listened on.
    char portShown[32];
    std::snprintf(portShown, sizeof portShown, "Port :|%5d|", port);
    EXPECT_NE(shown.find(portShown), std::string::npos) << portShown << " in " << shown;
    QWidget* widget = window()->widget();
    ASSERT_TRUE(widget);
    EXPECT_TRUE(xb::xbp::onGuiResult([&] { return widget->grab().save((QString(TASKS_GALLERY_DIR) + QStringLiteral("/dataserver_window.png"))); }));

    // The red button at the top: a click shuts the server down, with the task it started.
    std::shared_ptr<xb::xbp::XbpPushButton> button;
    for (const auto& c : window()->drawingArea()->childList())
        if (auto b = std::dynamic_pointer_cast<xb::xbp::XbpPushButton>(c))
            button = b;
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTipText(), "Datenbank Server herunterfahren");
    xb::xbp::onGui([&] {
        QWidget* b = button->widget();
        QTest::mouseClick(b->window()->windowHandle(), Qt::LeftButton, {}, b->mapTo(b->window(), b->rect().center()));
    });
    ASSERT_TRUE(waitFor([this] { return ended.load(); }, 60s))
        << "jobs " << zem::runningJobs().size() << ", log " << ::testing::PrintToString(tasktest::logLines());
    EXPECT_TRUE(waitFor([] { return tasktest::task("0000000901", {"STATUS"}) == "Abbruch!"; }, 60s))
        << tasktest::task("0000000901", {"STATUS"});
    EXPECT_TRUE(waitFor([] { return zem::runningJobs().empty(); }, 60s));
    // The listener has ended. (A connection to its former port would prove nothing: another process may
    // have been given the port meanwhile.)
    EXPECT_EQ(zem::dataServerPort(), 0);
    // Process lines: the message number (none) and the text.
    auto count = [](const std::string& text) {
        const auto l = tasktest::logLines();
        return std::count_if(l.begin(), l.end(), [&](const std::string& line) { return line.ends_with("|" + text); });
    };
    EXPECT_EQ(count("Trevlon Datenbank Server gestartet"), 1) << ::testing::PrintToString(tasktest::logLines());
    EXPECT_EQ(count("Zaehlen gestartet"), 1);
    EXPECT_TRUE(waitFor([&] { return count("Trevlon Datenbank Server gestoppt") == 1; }, 60s));
}

// This thread is the GUI thread: while it does not pump, the server's threads wait for it wherever they touch
// the window. A deadlock there would hang the test binary for good: the watchdog ends it with the reason.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, const char* what)
        : thread_([this, limit, what] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "FATAL: %s did not end within %lld s (deadlock)\n", what,
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// A request that comes the instant the port opens, while the window is still being filled in, is served,
// not refused as "Server nicht bereit".
TEST_F(DataServerWindowTest, ARequestTheInstantThePortOpensIsServed)
{
    // A port of our own choosing, so that it can be tried before the server tells it. It lies below the range
    // the system hands out for port 0 and outgoing connections: a port from that range, probed and let go, was
    // taken by another test's socket before the server bound it, and the frame went to that socket.
    int port = 0;
    {
        int low = 32768;
        if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
            if (std::fscanf(f, "%d", &low) != 1)
                low = 32768;
            std::fclose(f);
        }
        const int first = std::max(1024, low - 8000);
        std::srand(unsigned(std::time(nullptr)) ^ unsigned(::getpid()));
        for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
            const int candidate = first + std::rand() % std::max(1, low - first);
            xb::net::TcpListener probe;
            if (probe.listen("127.0.0.1", candidate))
                port = candidate;
        }
    }
    ASSERT_NE(port, 0);
    zem::setDataServerBindPort(port);
    setStatus("0000000042", "", xb::Date());
    zem::ZemInitDataServer(true);
    std::string secret;
    ASSERT_TRUE(zem::readTaskSecret(secret));
    const std::string request = frame("Erika", "2000", "0000000042", std::time(nullptr), secret);
    TcpConnection c;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!c.isOpen() && std::chrono::steady_clock::now() < giveUp) {
        // One round of events at a time: once the port opens, the server waits for this thread to show it.
        QCoreApplication::processEvents();
        int error = 0;
        c = TcpConnection::connect("127.0.0.1", port, 100ms, error);
    }
    ASSERT_TRUE(c.isOpen());
    c.sendAll(request);
    c = TcpConnection();
    std::this_thread::sleep_for(500ms);  // the listener has the frame before the window is done
    const auto refused = [] {
        const auto l = serverLines();
        return std::any_of(l.begin(), l.end(), [](const std::string& s) { return s.find("abgelehnt") != std::string::npos; });
    };
    ASSERT_TRUE(waitFor([&] { return refused() || tasktest::task("0000000042", {"STATUS"}) != ""; }, 60s))
        << "port " << port << ", server's port " << zem::dataServerPort() << ", server "
        << ::testing::PrintToString(serverLines()) << ", log " << ::testing::PrintToString(tasktest::logLines());
    ASSERT_FALSE(refused()) << ::testing::PrintToString(serverLines());
    EXPECT_TRUE(taskEnded("0000000042"));
}

// The program's end stops the server from outside while a request is being served: the request needs the
// server's state to count itself, so the stop must not hold it while it waits for the listener.
TEST_F(DataServerWindowTest, AStopFromOutsideDuringARequestEnds)
{
    zem::ZemInitDataServer(true);
    ASSERT_TRUE(waitFor([this] { return counting == 1 && window() && zem::dataServerPort() != 0; }, 60s));
    const int port = zem::dataServerPort();
    zem::ZemThreadRef server;
    for (const zem::ZemThreadRef& j : zem::runningJobs())
        if (j->get(zem::ZT::DataRefnr).toStr() == zem::kDataServerKey)
            server = j;
    ASSERT_TRUE(server);
    setStatus("0000000042", "", xb::Date());
    {
        Watchdog watchdog(120s, "the data server's stop during a request");
        std::string why;
        ASSERT_EQ(zem::sendTaskRequest("127.0.0.1", port, "Erika", "2000", "0000000042", &why), zem::TaskSend::Sent)
            << why;
        std::this_thread::sleep_for(500ms);  // the listener serves it and waits for the window
        server->terminate();
        std::this_thread::sleep_for(300ms);  // the loop has seen the stop and waits for the window too
        EXPECT_TRUE(waitFor([] { return zem::ZemDef().GetPointer(Value(zem::kDataServerKey)) == 0; }, 60s));
    }
    EXPECT_EQ(zem::dataServerPort(), 0);
    EXPECT_FALSE(ended.load());  // a stop from outside leaves the program's end to the one who asked
    EXPECT_TRUE(taskEnded("0000000042"));
    // The one who asked stops the jobs the server started.
    for (const zem::ZemThreadRef& j : zem::runningJobs())
        j->terminate();
}

}  // namespace
}  // namespace enginetest
