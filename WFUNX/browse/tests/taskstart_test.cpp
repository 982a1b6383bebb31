// Starting a task from its list: the signed request to the data server (received by a test listener on
// 127.0.0.1 through the listener's own check), the data server out of reach or without a secret, the local
// start as a job with its task record stamped, and the task results shown per row.
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/browsetools/colprofiles.h"
#include "WFUNX/mask/tests/maskfixture.h"

#include "WFUNX/browse/colfunctions.h"
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/controls/tests/guiinput.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/taskrequest.h"
#include "WFUNX/shell/tasksecret.h"
#include "WFUNX/shell/tests/gate.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/tests/taskrecords.h"
#include "platform/macro/compare.h"
#include "platform/macro/registry.h"
#include "platform/net/tcp.h"
#include "platform/testsupport/closedport.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"

#include <QTest>

#include <ctime>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
using zem::ZT;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tasktest::goTask;
using tasktest::setTask;
using tasktest::task;

// Table definition in the dictionary's text form; ownFiles hands it to the fixture as ARTIKEL.txt.
// DATAREFNR is the key by which the result tests match a row to its result.
constexpr const char* kArticles = R"(@ ARTIKEL | Artikel
F DATAREFNR C 10 | Referenz
F NAME      C 20 | Bezeichnung
I DATAREFNR | DATAREFNR | Referenz
)";

// A secret of the required length made of one repeated character, so that two different characters
// give two valid but different secrets.
std::string secret(char c) { return std::string(zem::kTaskSecretBytes, c); }
int64_t now() { return int64_t(std::time(nullptr)); }

TEST(TaskRequest, TheSixtyFiveBytes)
{
    // The request is three fixed fields, 25 bytes of user, 30 of mask and 10 of reference number,
    // 65 in all. Short values are filled with blanks on the right and long ones cut. "Jörg Müßig"
    // counts as 10 bytes, so 15 blanks follow. In the wanted text "B\x81" and "cher" are separate
    // literals because the c would otherwise be read as a further hex digit.
    struct Case {
        const char* name;
        std::string user, mask, refNr;
        std::string want;
    } cases[] = {
        {"a user of 20 characters, five blanks behind", "ABCDEFGHIJKLMNOPQRST", "2000", "0000000042",
         "ABCDEFGHIJKLMNOPQRST     " + std::string("2000") + std::string(26, ' ') + "0000000042"},
        {"a mask name of 35 characters is cut to 30", "DEMO", std::string(35, 'M'), "0000000001",
         "DEMO" + std::string(21, ' ') + std::string(30, 'M') + "0000000001"},
        {"a user of 30 characters is cut to 25", std::string(30, 'U'), "2000", "1", std::string(25, 'U') + "2000" +
                                                                                 std::string(26, ' ') + "1" +
                                                                                 std::string(9, ' ')},
        {"the reference number as stored, blanks included", "DEMO", "560", "  12 4    ",
         "DEMO" + std::string(21, ' ') + "560" + std::string(27, ' ') + "  12 4    "},
        {"umlauts one byte each in code page 850", "Jörg Müßig", "Bücher", "0000000007",
         std::string("J\x94rg M\x81\xE1ig") + std::string(15, ' ') + "B\x81" "cher" + std::string(24, ' ') +
             "0000000007"},
    };
    for (const Case& c : cases) {
        const std::string got = zem::taskRequestText(c.user, c.mask, c.refNr);
        // The size is compared apart from the text, since a blank too many or too few at the end
        // is hard to see in a printed difference.
        EXPECT_EQ(got.size(), zem::taskreq::RequestBytes) << c.name;
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// The one check of the listener: a frame signed with the secret within the time window passes once.
TEST(TaskRequest, TheListenersCheck)
{
    const std::string request = zem::taskRequestText("Jörg", "2000", "0000000042");
    // The frame carries its time stamp and signature beside the 65 bytes, so it is sealed once and
    // kept: sealing again at a later second would give another frame, and the replay case needs
    // the identical one.
    const std::string good = zem::sealTaskRequest(request, secret('k'), now());
    std::string tampered = good;
    // Changes the first byte of the user name after signing; the length stays right, so only the
    // signature can give it away.
    tampered[0] = 'X';
    // The order matters: "the same frame again" is refused only because the case before it was
    // accepted. The frame a minute old carries the same request but another time stamp, so it does
    // not count as a replay. With 60 seconds accepted and 180 refused in both directions, the
    // cases keep well clear of the window's edge, and a slow run does not tip them.
    struct Case {
        const char* name;
        std::string frame;
        const char* why;  // nullptr: accepted
    } cases[] = {
        {"signed with the secret", good, nullptr},
        {"the same frame again", good, "request replayed"},
        {"another secret", zem::sealTaskRequest(request, secret('x'), now()), "wrong signature"},
        {"a changed byte", tampered, "wrong signature"},
        {"three minutes old", zem::sealTaskRequest(request, secret('k'), now() - 180), "time stamp out of range"},
        {"three minutes ahead", zem::sealTaskRequest(request, secret('k'), now() + 180), "time stamp out of range"},
        {"a minute old", zem::sealTaskRequest(request, secret('k'), now() - 60), nullptr},
        {"the bare 65 bytes", request, "wrong length"},
        {"cut short", good.substr(0, 100), "wrong length"},
        {"empty", "", "wrong length"},
    };
    // One check serves all cases because it remembers the frames it has accepted; a new one per
    // case would let the replay through.
    zem::TaskRequestCheck check(secret('k'));
    for (const Case& c : cases) {
        zem::TaskRequest r;
        std::string why;
        const bool ok = check.open(c.frame, now(), r, &why);
        EXPECT_EQ(ok, c.why == nullptr) << c.name << ": " << why;
        if (c.why)
            EXPECT_EQ(why, c.why) << c.name;
        else {
            // The fields come back without their filling blanks and in UTF-8, the reverse of what
            // taskRequestText did with code page 850.
            EXPECT_EQ(r.user, "Jörg") << c.name;
            EXPECT_EQ(r.mask, "2000") << c.name;
            EXPECT_EQ(r.refNr, "0000000042") << c.name;
        }
    }
    zem::TaskRequest r;
    EXPECT_FALSE(zem::TaskRequestCheck("").open(good, now(), r)) << "a listener without a secret accepts nothing";
}

// A listener on 127.0.0.1 that takes one connection and reads one frame (or what comes until the sender
// closes), as the data server's listener will.
struct TestListener {
    // The listener's thread captures this object, so it must stay where it is while the thread
    // runs. The thread writes received and connected without a lock; read them only after join().
    xb::net::TcpListener socket;
    std::thread thread;
    std::string received;
    bool connected = false;
    // Generous for a loaded machine: the wait ends as the request comes.
    std::chrono::milliseconds wait = 60s;

    void start()
    {
        // Port 0 lets the system pick a free port, which socket.port() then tells. Listening
        // begins before the thread is started, so the port is known and a connection can queue up
        // as soon as start() returns.
        ASSERT_TRUE(socket.listen("127.0.0.1", 0));
        thread = std::thread([this] {
            // Returns an unopened connection when the wait runs out, which leaves connected false
            // and received empty.
            xb::net::TcpConnection c = socket.accept(wait);
            connected = c.isOpen();
            if (connected)
                c.readExactly(zem::taskreq::FrameBytes, received, 30s);
        });
    }
    // May be called more than once, or without start(): a thread that never ran or was already
    // joined is not joinable.
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
    // Destroying a std::thread that is still joinable ends the program, so a test that stops early
    // at an ASSERT must still join here. That can last as long as the accept's wait.
    ~TestListener() { join(); }
};

// Fakes of the task engine: the job's members as its start block finds them; the job waits at a gate.
struct Engine {
    // Guards seen and ended, since the fake run writes from the job while the test looks on. The
    // members are static because the fakes are free functions and have no test object to reach.
    static inline std::mutex mu;
    static inline std::vector<std::string> seen;
    static inline std::vector<std::string> ended;
    static inline shelltest::Gate* gate = nullptr;
};

// Stands in for the task engine's run and writes the job's members down as one line, which the
// tests compare whole. In "Test|0000000001|0000000001|560||HOCH|0|TFF|browses|descriptor" the
// empty fifth field is Anwendung, 0 is the number of marks handed over, and TFF stands for
// Nachricht, SystemTask and SocketTask in that order.
Value fakeExecute(const zem::ZemThreadRef& job)
{
    std::string line;
    for (ZT m : {ZT::Titel, ZT::DataRefnr, ZT::Maske, ZT::Dialogmaske, ZT::Anwendung, ZT::Prioritaet}) {
        line += xb::trimBlanks(job->get(m).toStr()) + "|";
    }
    // Only the number of marks goes into the line: 2 when the user took the marks, 0 when the task
    // runs over everything.
    const Value v = job->get(ZT::VorgabeArr);
    line += std::to_string(v.arrayLen()) + "|";
    for (ZT m : {ZT::Nachricht, ZT::SystemTask, ZT::SocketTask})
        line += job->get(m).toBool() ? "T" : "F";
    line += job->get(ZT::ParentTb).isObject() && job->get(ZT::MainTb).isObject() ? "|browses" : "|no browses";
    line += job->get(ZT::TAskObj).isObject() ? "|descriptor" : "|no descriptor";
    {
        // The lock covers just the push and is released before the gate; holding it while waiting
        // would block the test, which takes the same lock to see whether the job has started.
        std::lock_guard lock(Engine::mu);
        Engine::seen.push_back(line);
    }
    // Keeps the job running until the test opens the gate, so that the state during a run can be
    // examined without racing its end.
    if (Engine::gate)
        Engine::gate->wait();
    // An arbitrary result that must turn up again in fakeEnd, where it gives the entry
    // "42|0000000001".
    return Value("42");
}

// Stands in for the engine's end step and records the result with the task's reference number; a
// "?" shows that no job was passed.
void fakeEnd(const Value& result, const zem::ZemThreadRef& job)
{
    std::lock_guard lock(Engine::mu);
    Engine::ended.push_back(result.toStr() + "|" + (job ? xb::trimBlanks(job->get(ZT::DataRefnr).toStr()) : "?"));
}

class TaskStartTest : public masktest::MaskFixture {
protected:
    // Adds the tables of the task side to those the mask fixture already sets up; the base list
    // must stay in, as the fixture's own tables depend on it.
    std::vector<const char*> dictionaryFiles() const override
    {
        auto files = MaskFixture::dictionaryFiles();
        files.push_back("TASKS.txt");
        files.push_back("MVALUES.txt");
        files.push_back("TASKSE.txt");
        return files;
    }
    std::map<std::string, std::string> ownFiles() const override
    {
        auto files = MaskFixture::ownFiles();
        files["ARTIKEL.txt"] = kArticles;
        return files;
    }
    // Builds the scene the tests share: the tables open, one task, a dialog with the article
    // browse (560) and the task list (160) beside it. An ASSERT that fails here leaves the later
    // members null, which TearDown allows for.
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerMaskRegistryFunctions();
        // The column list of a SQL run is the browse tools' (the program registers them at start).
        zem::registerClipProfileFunctions();
        zem::registerColumnProfileFunctions();
        XbpZemBrowse::resetRegistry();
        // set() returns the function that was in place before; it is kept so that TearDown can put
        // it back for other tests in the same program.
        runTask = zem::upcalls::runTask.set(fakeExecute);
        endTask = zem::upcalls::endTask.set(fakeEnd);
        // The Engine members are static and outlive a test, so lines left by the test before would
        // be taken for this one's.
        Engine::seen.clear();
        Engine::ended.clear();
        Engine::gate = nullptr;
        // No message box opens: its number is noted in shown and the prepared answer returned at
        // once, so a test can check which messages came and in which order.
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return answer;
        });
        dicttest::fill(dicttest::path("ARTIKEL"), {{{"DATAREFNR", Value("A000000001")}, {"NAME", Value("Atlas")}},
                                                   {{"DATAREFNR", Value("A000000002")}, {"NAME", Value("Bibel")}},
                                                   {{"DATAREFNR", Value("A000000003")}, {"NAME", Value("Chronik")}}});
        ASSERT_TRUE(zem::NeUse(Value("Artikel"), Value("ARTIKEL"), Value("M")));
        ASSERT_TRUE(zem::NeUse(Value("TAsks"), Value("TASKS"), Value("D")));
        // The priority is stored in small letters with a blank behind, while the job is expected
        // to have HOCH: fakeExecute trims the blank, but the capitals must come from the start
        // itself. NACHRICHT "J" becomes the first T of TFF.
        setTask("0000000001", {{"PRIORITAET", Value("hoch ")}, {"NACHRICHT", Value("J")}});

        dialog = std::make_shared<xbp::XbpDialog>();
        dialog->configure(nullptr, nullptr, {40, 40}, {760, 300}, {}, true);
        dialog->setTitle("Artikel");
        ASSERT_TRUE(dialog->create());
        maskWindow = std::make_shared<xb::DataObject>();
        // The mask's number reaches the start through this object: it appears as the job's
        // Dialogmaske, as the mask in the signed request, and as the key for runningJobs.
        maskWindow->setMember("ZemMaske", Value("560"));
        module = makeBrowse(560, "ARTIKEL", {10, 10}, {300, 250});
        module->m(TB::DialogObj) = Value(xb::ObjectRef(maskWindow));
        module->m(TB::TbTasksobj) = Value(xb::ObjectRef(std::make_shared<xb::DataObject>()));
        list = makeBrowse(160, "TASKS", {320, 10}, {420, 250});
    }
    void TearDown() override
    {
        if (Engine::gate)
            Engine::gate->open();
        // The jobs hold both browses as members, and the fakes are still hooked in, so every job
        // must have ended before either is taken away.
        EXPECT_TRUE(waitFor([] { return zem::runningJobs().empty(); }, 30s));
        Engine::gate = nullptr;
        // The pointers are tested because SetUp may have stopped before the browses were made.
        for (auto* b : {&module, &list})
            if (*b) {
                (*b)->Destroy();
                b->reset();
            }
        if (dialog && dialog->isCreated())
            dialog->destroy();
        XbpZemBrowse::resetRegistry();
        // Only after the last job has ended may the real functions return; a job still under way
        // would otherwise end in the engine instead of the fake.
        zem::upcalls::runTask.set(runTask);
        zem::upcalls::endTask.set(endTask);
        MaskFixture::TearDown();
    }

    // Makes a browse over an open table, shows it in the dialog and registers it, so that
    // functions taking a browse number, such as TbGetErgebnis(560), find it. A failure is noted
    // with EXPECT, because ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<XbpZemBrowse> makeBrowse(int number, const char* alias, xbp::XbPoint pos, xbp::XbSize size)
    {
        auto b = std::make_shared<XbpZemBrowse>();
        b->m(TB::TBProNr) = Value(number);
        b->m(TB::TbAlias) = Value(alias);
        // The task list shows each task's status.
        if (std::string(alias) == "TASKS") {
            auto col = std::make_shared<xbp::XbpColumn>();
            // The area is looked up by alias each time a cell is read, so the block keeps no
            // pointer that could outlive the table, and it gives an empty value once the table is
            // closed.
            col->dataLink = Value(xb::makeBlock([](xb::Args) -> Value {
                auto* wa = dbe::areaByAlias("TASKS");
                return wa ? wa->fieldGet(wa->fieldPos("STATUS")) : Value();
            }));
            col->setPresParam(xbp::colpp::HA_CAPTION, Value("Status"));
            b->addColumn(col);
        }
        b->configure(dialog->drawingArea(), nullptr, pos, size, {}, true);
        EXPECT_TRUE(b->create());
        XbpZemBrowse::Register(b);
        return b;
    }

    // Writes settings into the first record of MVALUES through a work area of its own, leaving the
    // selected area alone. The record is locked before the fields are put and committed before the
    // lock is given up, so nobody reads it half written.
    static void setValues(const std::map<std::string, Value>& values)
    {
        xb::ErrorRef err;
        auto wa = dbe::WorkArea::open({dicttest::path("MVALUES", "M"), "", true, false}, err);
        ASSERT_TRUE(wa);
        wa->goTo(1);
        ASSERT_TRUE(wa->lockRecord(1));
        for (const auto& [k, v] : values) {
            EXPECT_TRUE(wa->fieldPut(wa->fieldPos(k), v));
        }
        EXPECT_TRUE(wa->commit());
        wa->unlockRecord(1);
    }
    // Switches the data server on and points it at a port on this machine. The blanks around the
    // address are deliberate: the start has to trim them before it connects.
    void dataServerAt(int port) { setValues({{"PDATASERVU", Value("J")}, {"SOCKETIPS", Value(" 127.0.0.1 ")}, {"SOCKETPORT", Value(port)}}); }
    // Leaves ARTIKEL selected and standing on the wanted record, which is where TbGetErgebnis
    // takes its key from. An unknown number is reported as a failure, since the area would then
    // stand behind the last record.
    static void goArticle(const char* refNr)
    {
        dbe::DbSelectArea("ARTIKEL");
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
            if (dbe::FieldGet("DATAREFNR").toStr() == refNr)
                return;
        ADD_FAILURE() << "no article " << refNr;
    }
    static std::vector<std::string> logLines()
    {
        // "MS_DOS|DURCHF" per entry; a long text goes on in further rows without the system's INFO.
        std::vector<std::string> lines;
        for (const std::string& r : dicttest::records(dicttest::path("RunError", "C"), {"MS_DOS", "DURCHF", "INFO"})) {
            // Cuts off INFO, the part behind the last bar. Rows "2029|Aufgabe Te|x" and "2029|st|"
            // thus become "2029|Aufgabe Te" and "2029|st"; the second had an empty INFO, so only
            // its "st" is appended, giving "2029|Aufgabe Test".
            const std::string row = r.substr(0, r.rfind('|'));
            if (r.ends_with("|") && !lines.empty())
                lines.back() += row.substr(row.find('|') + 1);
            else
                lines.push_back(row);
        }
        return lines;
    }
    void start() { module->TbStartTask(Value(list->self())); }
    // What the task list shows in its current row.
    std::string shownStatus() { return std::string(xb::alltrim(list->cellText(list->rowPos(), 1))); }
    // The task's entry in ZemDef is non-zero while its job runs, so zero means the job has
    // finished.
    bool jobEnded() { return waitFor([] { return zem::ZemDef().GetPointer(Value("0000000001")) == 0; }, 30s); }

    // The button the faked message box returns: 1 is yes, 2 is no.
    int answer = 1;
    std::shared_ptr<xbp::XbpDialog> dialog;
    std::shared_ptr<xb::DataObject> maskWindow;
    std::shared_ptr<XbpZemBrowse> module, list;
    // The task engine's run and end, put back after the test's stand-ins.
    decltype(zem::upcalls::runTask)::Fn runTask = nullptr;
    decltype(zem::upcalls::endTask)::Fn endTask = nullptr;
};

TEST_F(TaskStartTest, ANewInstallationHasItsSecret)
{
    std::string s, why;
    ASSERT_TRUE(zem::readTaskSecret(s, &why)) << why;
    EXPECT_EQ(s.size(), zem::kTaskSecretBytes);
    EXPECT_NE(s, std::string(zem::kTaskSecretBytes, '\0'));
    struct stat st {};
    ASSERT_EQ(::stat(zem::taskSecretPath().c_str(), &st), 0);
    // Only the last octal digit, the rights of others, is looked at: mode 0640 gives 0 and passes,
    // 0644 gives 4 and fails. The group's rights are left open.
    EXPECT_EQ(st.st_mode & 0007, 0u) << "others may not read it";
    // A second creation keeps the secret the workstations share.
    ASSERT_TRUE(zem::createTaskSecret());
    std::string again;
    ASSERT_TRUE(zem::readTaskSecret(again));
    EXPECT_EQ(again, s);
}

// The data server runs tasks: the listener receives the signed request; the marks are not asked about, no
// job starts here; the record says "angefordert" at once, and the list follows the server's writes to the
// row without a key until the run has ended.
TEST_F(TaskStartTest, TheDataServerReceivesTheSignedRequest)
{
    zem::ZemDef().set(zem::ZD::User, "Jörg Müller");
    // With marks set, a local start would ask message 166; that shown stays empty proves the
    // request went out before any such question.
    module->m(TB::MArkArrTb) = Value::array({Value(1), Value(3)});
    TestListener server;
    server.start();
    // The port exists only once the listener has started, so the settings are written after
    // server.start().
    dataServerAt(server.socket.port());
    const std::string before = task("0000000001", {"STATION", "USER"});
    start();
    // Waits until the whole frame has been read; before that, received still belongs to the
    // listener's thread.
    server.join();
    EXPECT_TRUE(shown.empty()) << shown.front();
    std::string key;
    ASSERT_TRUE(zem::readTaskSecret(key));
    zem::TaskRequest r;
    std::string why;
    // The check gets the secret read from the installation's file, the same one the start signs
    // with, so both sides are tested against the stored secret.
    ASSERT_TRUE(zem::TaskRequestCheck(key).open(server.received, now(), r, &why)) << why;
    EXPECT_EQ(r.user, "Jörg Müller");
    EXPECT_EQ(r.mask, "560");
    EXPECT_EQ(r.refNr, "0000000001");
    // Looks at the raw frame: the request stands unencrypted at its front, and the 11 characters
    // of the name take 11 bytes, where UTF-8 would need 13.
    EXPECT_EQ(server.received.substr(0, 11), "J\x94rg M\x81ller");
    EXPECT_EQ(task("0000000001", {"STATUS"}), "angefordert");
    // STATION and USER must be as before: asking the server changes the status alone, while a
    // local start stamps these fields as well.
    EXPECT_EQ(task("0000000001", {"STATION", "USER", "STATUS"}), before.empty() ? "angefordert" : before + "|angefordert");
    EXPECT_EQ(shownStatus(), "angefordert");
    EXPECT_EQ(zem::ZemDef().GetPointer(Value("0000000001")), 0);
    EXPECT_TRUE(Engine::seen.empty());
    for (const char* status : {"läuft", "OK"}) {
        // Plays the server's part by writing the record directly. The test calls no refresh, so
        // the list must notice each change by itself.
        tasktest::storeTask("0000000001", {{"STATUS", Value(status)}});
        EXPECT_TRUE(waitFor([&] { return shownStatus() == status; }, 10s)) << status << ": " << shownStatus();
    }
}

// Nothing reaches the data server: message 2029 and a line in the event log, soon, nothing sent.
TEST_F(TaskStartTest, NoDataServerNoSecret)
{
    // A port on which nobody listens makes the connection fail; 0 would mean that none was found.
    const int closedPort = oxa::test::closedPort();
    ASSERT_NE(closedPort, 0);
    struct Case {
        const char* name;
        bool withSecret;
        const char* reason;
    } cases[] = {{"the server is down", true, "connect(127.0.0.1"}, {"no secret", false, "no task secret"}};
    for (const Case& c : cases) {
        shown.clear();
        TestListener listener;
        if (c.withSecret) {
            dataServerAt(closedPort);
        } else {
            // Here no connection is expected, so the accept runs its full time and the join below
            // waits for it; the default of 60 seconds would only slow the test. The listener runs
            // at all so that a wrongly opened connection would be noticed.
            listener.wait = 300ms;
            listener.start();
            dataServerAt(listener.socket.port());
            // Moves the secret aside for this case only; it is moved back at the end of the round.
            std::filesystem::rename(zem::taskSecretPath(), zem::taskSecretPath() + ".away");
        }
        const std::string before = task("0000000001", {"STATUS"});
        const auto begin = Clock::now();
        start();
        // The start may wait for the connection no longer than its timeout; the extra second is
        // for the rest of the work on a busy machine.
        EXPECT_LT(Clock::now() - begin, zem::taskreq::ConnectTimeout + 1s) << c.name;
        EXPECT_EQ(task("0000000001", {"STATUS"}), before) << c.name << ": not sent, not asked for";
        EXPECT_EQ(shownStatus(), before) << c.name;
        EXPECT_EQ(shown, std::vector<int>{2029}) << c.name;
        const auto lines = logLines();
        ASSERT_FALSE(lines.empty()) << c.name;
        // The entry holds the message number, the task's title "Test" and then the cause, of which
        // the next check looks for a typical part.
        EXPECT_NE(lines.back().find("2029|Aufgabe Test nicht an den Datenserver gesendet: "), std::string::npos)
            << c.name << ": " << lines.back();
        EXPECT_NE(lines.back().find(c.reason), std::string::npos) << c.name << lines.back();
        if (!c.withSecret) {
            // Joining first makes sure the accept has run out, so that connected is final.
            listener.join();
            EXPECT_FALSE(listener.connected) << "nothing is sent without a secret";
            std::filesystem::rename(zem::taskSecretPath() + ".away", zem::taskSecretPath());
        }
    }
}

// A local start: the record stamped under its lock, the job's members, a second start refused while it runs.
TEST_F(TaskStartTest, ALocalStartAndASecondWhileItRuns)
{
    shelltest::Gate gate;
    Engine::gate = &gate;
    start();
    ASSERT_TRUE(waitFor([] { std::lock_guard l(Engine::mu); return !Engine::seen.empty(); }));
    EXPECT_TRUE(shown.empty()) << "no marks, no question";
    // Nothing is marked, so Anwendung is empty and the count 0; TAskObj and both browses must be
    // set by the time the run begins.
    EXPECT_EQ(Engine::seen.front(), "Test|0000000001|0000000001|560||HOCH|0|TFF|browses|descriptor");
    // The fields are joined with bars: status, both counters reset to 0.00, an empty ANGEWENDET,
    // then station, user and today's date.
    EXPECT_EQ(task("0000000001", {"STATUS", "ANZAHL", "VANZAHL", "ANGEWENDET", "STATION", "USER", "DATUM"}),
              "läuft|0.00|0.00||" + zem::NetName() + "|TESTER|" + xb::Date::today().toDtos());
    EXPECT_EQ(task("0000000001", {"ZEIT"}).size(), 8u);
    // FieldGet does not position the area again, so an old buffer would still show the status from
    // before the start.
    EXPECT_EQ(xb::trimBlanks(dbe::FieldGet("STATUS").toStr()), "läuft") << "the browse's record buffer is read again";
    EXPECT_NE(zem::ZemDef().GetPointer(Value("0000000001")), 0);
    EXPECT_EQ(zem::runningJobs(Value("560")).size(), 1u);

    // The gate still holds the first job, so this start must be refused with message 2102 and no
    // second run may be recorded.
    start();
    EXPECT_EQ(shown, std::vector<int>{2102});
    EXPECT_EQ(Engine::seen.size(), 1u);

    gate.open();
    ASSERT_TRUE(jobEnded());
    // The entry in ZemDef and the list of running jobs are waited for separately, so that the end
    // step has surely been recorded when it is compared.
    ASSERT_TRUE(waitFor([] { return zem::runningJobs().empty(); }));
    std::lock_guard l(Engine::mu);
    EXPECT_EQ(Engine::ended, std::vector<std::string>{"42|0000000001"});
}

// Marks: "yes" hands them over as a copy, "no" runs over everything; a locked record is reported and the
// task starts all the same with its record as it was.
TEST_F(TaskStartTest, MarksAndALockedRecord)
{
    // Message 166 is the question about the marks, 102 the report of the locked record. In the
    // last case the status stays "alt", because the stamp could not be written, yet the job runs
    // with the same members as in the case before.
    struct Case {
        const char* name;
        int answer;
        bool lockedElsewhere;
        std::vector<int> shown;
        const char* members;
        const char* status;
    } cases[] = {
        {"marks, yes", 1, false, {166}, "Test|0000000001|0000000001|560|M|HOCH|2|TFF|browses|descriptor", "läuft"},
        {"marks, no", 2, false, {166}, "Test|0000000001|0000000001|560||HOCH|0|TFF|browses|descriptor", "läuft"},
        {"record locked elsewhere", 2, true, {166, 102}, "Test|0000000001|0000000001|560||HOCH|0|TFF|browses|descriptor", "alt"},
    };
    for (const Case& c : cases) {
        shown.clear();
        Engine::seen.clear();
        setTask("0000000001", {{"STATUS", Value("alt")}});
        goTask("0000000001");
        answer = c.answer;
        // Arrays are shared, not copied, on assignment: marks and the browse's member are one
        // array. Its length checked after the run therefore shows whether the start emptied the
        // browse's own list.
        const Value marks = Value::array({Value(3), Value(1)});
        module->m(TB::MArkArrTb) = marks;
        std::unique_ptr<dbe::WorkArea> other;
        if (c.lockedElsewhere) {
            xb::ErrorRef err;
            other = dbe::WorkArea::open({dicttest::path("TASKS", "D"), "", true, false}, err);
            ASSERT_TRUE(other);
            // A second work area on the same table plays another workstation; the lock must sit on
            // the very record the task list stands on.
            ASSERT_TRUE(other->lockRecord(dbe::areaByAlias("TASKS")->recNo()));
        }
        start();
        ASSERT_TRUE(jobEnded()) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        ASSERT_EQ(Engine::seen.size(), 1u) << c.name;
        EXPECT_EQ(Engine::seen.front(), c.members) << c.name;
        EXPECT_EQ(task("0000000001", {"STATUS"}), c.status) << c.name;
        EXPECT_EQ(marks.arrayLen(), 2u) << c.name << ": the browse keeps its marks";
        // The foreign lock is held until the status has been compared; released earlier, it could
        // let a late stamp through.
        other.reset();
        ASSERT_TRUE(waitFor([] { return zem::runningJobs().empty(); }));
    }
}

TEST_F(TaskStartTest, NothingStartsWithoutItsFrame)
{
    // No mask window: nothing at all; no current task: nothing.
    module->m(TB::DialogObj) = Value();
    start();
    // The mask window is put back, so that the second start can fail for one reason only, the
    // missing task.
    module->m(TB::DialogObj) = Value(xb::ObjectRef(maskWindow));
    dbe::DbSelectArea("TASKS");
    dbe::DbGoBottom();
    // One step beyond the last record puts the area at its end, where no task is current.
    dbe::DbSkip();
    start();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(Engine::seen.empty());
    EXPECT_EQ(task("0000000001", {"STATUS"}), "");
}

// SQL mode runs the task's conditions as a query (here one naming no field, refused with 2109) and
// nothing else: no question about the marks, no job, no stamp.
TEST_F(TaskStartTest, SqlModeRunsTheQueryAlone)
{
    // A condition on a field that does not exist: message 2109 then proves that the conditions
    // were read and the query was tried.
    dicttest::fill(dicttest::path("TASKSE", "D"), {{{"REFERENZ", Value("0000000001")}, {"FELD", Value("NOSUCH")},
                                                    {"OPERATOR", Value("=")}, {"WERT", Value("x")}}});
    module->m(TB::TBSql) = Value(true);
    module->m(TB::MArkArrTb) = Value::array({Value(1)});
    // A data server is configured as well, on a port where a connection would fail. Had SQL mode
    // not come first, message 2029 would appear too.
    dataServerAt(1);
    start();
    EXPECT_EQ(shown, std::vector<int>{2109});
    EXPECT_TRUE(Engine::seen.empty());
    EXPECT_EQ(zem::ZemDef().GetPointer(Value("0000000001")), 0);
    EXPECT_EQ(task("0000000001", {"STATUS"}), "");
}

TEST_F(TaskStartTest, TheResultOfARow)
{
    const xb::Date day = xb::Date::fromDtos("20261213");
    // Builds the result list as the browse holds it: an array of pairs, each a reference number
    // and its value.
    auto results = [](std::vector<std::pair<const char*, Value>> pairs) {
        std::vector<Value> v;
        for (auto& [ref, value] : pairs)
            v.push_back(Value::array({Value(ref), value}));
        return Value::array(std::move(v));
    };
    // The type value is also the answer for a row without a result: Value(0) gives 0, Value("") an
    // empty text. The first pair decides for the whole list whether texts carry the date mark:
    // with "#DAT01.12.2026" in front, "#DAT13.12.2026" is given as "13.12.2026", but behind a
    // plain "x" the text "#DATy" stays whole. The nine-character key and the one with a small a
    // must not match A000000001.
    struct Case {
        const char* name;
        Value type;
        Value list;
        const char* record;
        Value want;
    } cases[] = {
        {"no results", Value(""), Value::array(), "A000000001", Value("")},
        {"a number", Value(0), results({{"A000000002", Value(7)}, {"A000000001", Value(12.5)}}), "A000000001", Value(12.5)},
        {"a date", Value(xb::Date()), results({{"A000000001", Value(day)}}), "A000000001", Value(day)},
        {"a text", Value(""), results({{"A000000001", Value("offen")}}), "A000000001", Value("offen")},
        {"texts with the date mark", Value(""), results({{"A000000002", Value("#DAT01.12.2026")}, {"A000000001", Value("#DAT13.12.2026")}}),
         "A000000001", Value("13.12.2026")},
        {"the mark of the first pair counts", Value(""), results({{"A000000002", Value("x")}, {"A000000001", Value("#DATy")}}),
         "A000000001", Value("#DATy")},
        {"a record without result", Value(0), results({{"A000000002", Value(7)}}), "A000000003", Value(0)},
        {"the first of equal keys", Value(0), results({{"A000000003", Value(1)}, {"A000000003", Value(2)}}), "A000000003", Value(1)},
        {"keys compare exactly", Value(0), results({{"A00000000", Value(1)}, {"a000000001", Value(2)}}), "A000000001", Value(0)},
    };
    for (const Case& c : cases) {
        module->m(TB::TbAufgabenTyp) = c.type;
        module->m(TB::TBErgebnisArr) = c.list;
        goArticle(c.record);
        // Goes by the browse's number; the calls further down use the method of the browse itself.
        const Value got = zem::TbGetErgebnis(Value(560));
        // The exact comparison also tells types apart, so an empty text in place of the number 0
        // would not pass.
        EXPECT_TRUE(xb::valuesExactEqual(got, c.want)) << c.name << ": " << got.toStr();
    }
    // A list changed in place is read again.
    Value list = results({{"A000000001", Value(1)}, {"A000000002", Value(2)}});
    module->m(TB::TbAufgabenTyp) = Value(0);
    module->m(TB::TBErgebnisArr) = list;
    goArticle("A000000002");
    EXPECT_EQ(module->TbGetErgebnis().toNum(), 2);
    // Replaces a pair without changing the list's length, so a lookup kept from the call before
    // and checked by length alone would still answer 2.
    list[1] = Value::array({Value("A000000002"), Value(9)});
    EXPECT_EQ(module->TbGetErgebnis().toNum(), 9);
    list.asArray().items.push_back(Value::array({Value("A000000003"), Value(3)}));
    goArticle("A000000003");
    EXPECT_EQ(module->TbGetErgebnis().toNum(), 3);
    // Removing the first pair moves the others up: A000000001 falls back to the type's 0, and
    // A000000003, now in second place instead of third, must still give 3.
    list.asArray().items.erase(list.asArray().items.begin());
    goArticle("A000000001");
    EXPECT_EQ(module->TbGetErgebnis().toNum(), 0);
    goArticle("A000000003");
    EXPECT_EQ(module->TbGetErgebnis().toNum(), 3);
}

// The gallery: the article list with the results of a task taken over, beside the task list after a
// local start (what shows until the task list of the task module opens it).
TEST_F(TaskStartTest, GalleryTaskStartAndResults)
{
    // The gate keeps the task running while the picture is taken, so the list shows it under way
    // and not finished.
    shelltest::Gate gate;
    Engine::gate = &gate;
    // Widths given, so that every column fits: a column wider than the rest of the view is not shown.
    auto def = [](const char* code, const char* heading, int width) {
        return Value::array({Value(code), Value(""), Value(heading), Value(width), Value(18)});
    };
    // Results for the first and third article only, so the picture also shows a row without a
    // result, which takes the 0 of the type.
    module->m(TB::TbAufgabenTyp) = Value(0);
    module->m(TB::TBErgebnisArr) = Value::array({Value::array({Value("A000000001"), Value(12)}),
                                                 Value::array({Value("A000000003"), Value(4)})});
    // The code "Aufgaben Ergebnis" names no field of ARTIKEL; it stands for the column of task
    // results. The widths 150 and 90 add up to 240 and fit the browse's 300.
    module->TbGenColumns(Value::array({Value::array({def("NAME", "Bezeichnung", 150), def("Aufgaben Ergebnis", "Ergebnis", 90)}),
                                       Value::array()}),
                         Value(true));
    // Replaces the Status column from makeBrowse, so 4 columns are expected below, not 5. Their
    // widths come to 370 of the 420 available.
    list->TbGenColumns(Value::array({Value::array({def("BEZEICH", "Aufgabe", 170), def("STATUS", "Status", 60),
                                                    def("USER", "Benutzer", 70), def("ZEIT", "Zeit", 70)}),
                                     Value::array()}),
                       Value(true));
    start();
    ASSERT_TRUE(waitFor([] { std::lock_guard l(Engine::mu); return !Engine::seen.empty(); }));
    QWidget* w = dialog->widget();
    w->show();
    w->raise();
    w->activateWindow();
    // The picture is taken only when the window is active and its events have been handled, so
    // that it does not catch a half-painted state.
    EXPECT_TRUE(QTest::qWaitForWindowActive(w, 30'000));
    zem::test::pump();
    module->refreshAll();
    list->refreshAll();
    zem::test::pump();
    EXPECT_EQ(module->colCount(), 2);
    EXPECT_EQ(list->colCount(), 4);
    const QImage img = zem::test::saveGallery(dialog, "browse_task_start");
    EXPECT_FALSE(img.isNull());
    // The job can end only after this; the wait that follows keeps it from outliving the gate,
    // which is local to the test.
    gate.open();
    ASSERT_TRUE(jobEnded());
}

}  // namespace
