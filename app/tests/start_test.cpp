// The start of the program: command line, login, client choice, application lists, title, autostart
// (in this process, offscreen, answered by posted keys), and oxa end to end as child processes (the
// scripted oxa, the real oxa and oxatool passwd), each under a time limit and killed with the test.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/dictionary/clientchoice.h"
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/login.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/quiettable.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "WFUNX/testsupport/installation.h"
#include "WFUNX/testsupport/keys.h"
#include "app/oxastart.h"
#include "app/registerall.h"
#include "app/tests/childrun.h"
#include "app/tests/loginscript.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/filelock.h"
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/tools/files.h"
#include "platform/value/date.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using xb::Value;
using zem::ZD;
using zem::ZemDef;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void touch(const fs::path& p) { std::ofstream(p) << ""; }

// ---------------------------------------------------------------------------------------------------
// In this process: an installation, the working directory below it, the root window.

class StartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        // A fresh context and mask registry, also when the tests share one process.
        ZemDef().Initclass();
        zem::MskResetRegistry();
        oxa::test::installation(temp.path());
        oxa::registerAllFunctions();
        oxa::applyStartupSettings();
        base = temp.path() / "base";
        ZemDef().set(ZD::PAth, Value(base.string()));
        work = temp.path() / "work";
        fs::create_directories(work);
        fs::current_path(work);
        // Test processes run side by side: none takes the single-instance lock.
        touch(work / zem::kStartMarker);
        zem::dbeSys();
        zem::AppSys();
        ZemDef().set(ZD::User, Value(""));
        zem::setAlertBoxHook([this](const zem::AlertBoxView& box) {
            boxes.push_back(oxatest::boxText(box));
            oxatest::answerFirst(box);
        });
    }
    void TearDown() override
    {
        zem::setLoginHook(nullptr);
        zem::setAlertBoxHook(nullptr);
        fs::current_path(temp.path().parent_path());
    }

    void typeLogin(const std::string& user, const std::string& password)
    {
        zem::setLoginHook([this, user, password](const zem::LoginView& v) {
            seen = v;
            oxatest::answerLogin(v, user, password, false);
        });
    }

    // Param's password flag ("J" in the 21st character) on or off.
    void passwordFlag(bool on)
    {
        ASSERT_TRUE(zem::NeUse(Value("Param"), Value("PFIX"), Value("C"), Value("P"), Value(), Value(true)));
        xb::dbe::FieldPut("_ISPASS", Value(std::string(20, ' ') + (on ? "J" : " ")));
        zem::NeUse(Value(), Value("PFIX"));
    }

    // What a client's folder holds: its parameter record (a copy of the demo client's), an empty parameter
    // table, no parameter table, or no folder at all.
    enum class Folder { Full, EmptyValues, NoValues, None };

    // Clients M0002 and M0003 with their folders, or the clients given.
    void addClients(const std::vector<std::pair<const char*, Folder>>& clients = {{"M0002", Folder::Full},
                                                                                   {"M0003", Folder::Full}})
    {
        const Value keep = ZemDef().get(ZD::MAndNr);
        ZemDef().set(ZD::MAndNr, Value("M0001"));
        const fs::path demo = fs::path(zem::GenFname("MValues", Value("M"))).parent_path();
        ZemDef().set(ZD::MAndNr, keep);
        ASSERT_TRUE(zem::NeUse(Value("Mandant"), Value("MFIX"), Value("C"), Value("C")));
        for (const auto& [nr, folder] : clients) {
            EXPECT_TRUE(xb::dbe::DbAppend());
            xb::dbe::FieldPut("MANDNR", Value(nr));
            xb::dbe::FieldPut("MANDANT", Value(std::string("Verlag ") + nr));
            xb::dbe::FieldPut("GROUPNR", Value(nr));
            if (folder == Folder::None)
                continue;
            const fs::path dir = demo.parent_path() / nr;
            fs::create_directories(dir);
            if (folder == Folder::NoValues)
                continue;
            for (const auto& entry : fs::directory_iterator(demo))
                if (xb::upperUtf8(entry.path().stem().string()) == "MVALUES")
                    fs::copy_file(entry.path(), dir / entry.path().filename());
            if (folder == Folder::EmptyValues) {
                const int area = xb::dbe::Select();
                ASSERT_TRUE(xb::dbe::DbUseArea(true, "", (dir / "MVALUES.DBF").string(), "MVZAP", false, false));
                xb::dbe::__dbZap();
                xb::dbe::DbCloseArea();
                xb::dbe::DbSelectArea(area);
            }
        }
        zem::NeUse(Value(), Value("MFIX"));
    }

    // Answers the client list "060" once it is open: moves the cursor down, optionally calls the choice
    // again (which raises the open list), then presses Enter or closes the window.
    struct ListAnswer {
        int downs = 0;
        bool enter = true;
        bool callAgain = false;
        bool closeAfterEnter = false;  // Enter, then the close button when the list is still open
        int opened = 0;        // lists answered
        int registered = 0;    // "060" registrations seen while answering
        bool againResult = false;
    };
    void answerList(ListAnswer& answer)
    {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(5);
        QTimer* self = timer.get();
        QObject::connect(self, &QTimer::timeout, [self, &answer] {
            auto browse = zem::XbpZemBrowse::find(Value(60));
            auto window = xb::xbp::partFromValue(zem::MskGet(Value("060")));
            if (!browse || !window || !window->isVisible())
                return;
            self->stop();
            ++answer.opened;
            for (int i = 0; i < answer.downs; ++i)
                browse->keyboard(zem::tbkey::Down);
            if (answer.callAgain)
                answer.againResult = zem::UtMandantWahl();
            answer.registered = zem::ZemMasken::GetPointer(Value("060")) != 0 ? 1 : 0;
            if (answer.enter)
                browse->keyboard(zem::tbkey::Enter);
            if (!answer.enter || (answer.closeAfterEnter && zem::MskGet(Value("060")).isObject()))
                window->callSlot("close", Value(), Value());
        });
        timer->start();
        timers.push_back(timer);
    }
    std::vector<std::shared_ptr<QTimer>> timers;

    oxa::test::TempDir temp{"oxa-start"};
    fs::path base, work;
    zem::LoginView seen;
    std::vector<std::string> boxes;
};

TEST(CommandLine, UserAndDataServer)
{
    struct Case {
        std::vector<std::string> args;
        std::string user;
        bool dataServer;
    };
    const Case cases[] = {
        {{}, "", false},
        {{"demo"}, "DEMO", false},
        {{"d"}, "SUPERVISOR", false},
        {{"D"}, "SUPERVISOR", false},
        {{"dd"}, "DD", false},
        {{"müller"}, "MÜLLER", false},
        {{"demo", "D"}, "DEMO", false},
        {{"zemds"}, "ZEMDS", true},
        {{"ZemDs2"}, "ZEMDS2", true},
        {{"demo", "zemdsx"}, "ZEMDS", true},
        {{"demo", "xzemds"}, "DEMO", false},
    };
    for (const Case& c : cases) {
        const zem::CommandLine line = zem::readCommandLine(c.args);
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(line.user, c.user) << what;
        EXPECT_EQ(line.dataServer, c.dataServer) << what;
    }
}

TEST(CommandLine, VncOnlyWithoutDisplayOrPlatform)
{
    struct Case {
        std::vector<const char*> args;
        const char* display;
        const char* platform;
        bool vnc;
    };
    const Case cases[] = {
        {{"oxa"}, nullptr, nullptr, true},
        {{"oxa", "DEMO"}, "", "", true},
        {{"oxa", "-platform", "offscreen"}, nullptr, nullptr, false},
        {{"oxa", "--platform", "vnc"}, nullptr, nullptr, false},
        {{"oxa"}, ":0", nullptr, false},
        {{"oxa"}, nullptr, "offscreen", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        auto put = [](const char* var, const char* v) { v ? setenv(var, v, 1) : unsetenv(var); };
        put("DISPLAY", c.display);
        put("QT_QPA_PLATFORM", c.platform);
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv;
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(oxa::needsVnc(int(argv.size()), argv.data()), c.vnc) << "case " << n;
    }
}

TEST(Title, FromItsParts)
{
    struct Case {
        std::string client, userNr, user, address;
        bool dev;
        std::string title;
    };
    const Case cases[] = {
        {"N", "7", "U", "A", true, "N / 7 U (A)  / (Entwicklungsumgebung) / V"},
        {"N", "7", "U", "", false, "N / 7 U/ V"},
        {"Demo-Verlag   ", "1    ", "DEMO", " 10.0.0.5 ", false, "Demo-Verlag / 1     DEMO (10.0.0.5)/ V"},
        {"", "", "", "", false, "/  / V"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zem::rootWindowTitle(c.client, c.userNr, c.user, c.address, c.dev, "V"), c.title) << c.title;
}

TEST_F(StartTest, RootWindowRegisteredAndTitleWithDevelopmentMarker)
{
    auto root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::RootWindow()));
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->getTitle(), "Programmstart ...");
    EXPECT_TRUE(zem::MskGet(Value(zem::kRootMaskName)).identical(zem::RootWindow()));

    ZemDef().set(ZD::Mandant, Value("Demo-Verlag"));
    ZemDef().set(ZD::UserNr, Value("7"));
    ZemDef().set(ZD::User, Value("DEMO"));
    const std::string address = xb::os::hostAddress(xb::os::hostName());
    const std::string version = ZemDef().getStr(ZD::Version);
    zem::SetTitleRootWindow();
    EXPECT_EQ(root->getTitle(), zem::rootWindowTitle("Demo-Verlag", "7", "DEMO", address, false, version));
    touch(temp.path() / "dev.txt");  // beside the working directory: a development copy
    zem::SetTitleRootWindow();
    EXPECT_EQ(root->getTitle(), zem::rootWindowTitle("Demo-Verlag", "7", "DEMO", address, true, version));
    EXPECT_NE(root->getTitle().find("  / (Entwicklungsumgebung) / "), std::string::npos);
}

TEST_F(StartTest, LoginRightPasswordFillsContextChoosesClientMakesTempDirectory)
{
    typeLogin("demo", "demo");
    ASSERT_TRUE(zem::PassWord(""));
    ASSERT_TRUE(seen.password);
    EXPECT_FALSE(seen.window->isCreated());  // the dialog is gone
    EXPECT_EQ(ZemDef().getStr(ZD::User), "DEMO");
    EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::UserNr)), "1");
    EXPECT_EQ(ZemDef().getStr(ZD::StationId), xb::upperUtf8(xb::trimBlanks(xb::os::hostName())));
    EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::MAndNr)), "M0001");
    EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::Mandant)), "Demo-Verlag");
    EXPECT_EQ(ZemDef().getStr(ZD::plzort), "12345 Musterstadt" + std::string(29, ' '));
    EXPECT_TRUE(ZemDef().getBool(ZD::DoDbhistorie));
    EXPECT_FALSE(ZemDef().getBool(ZD::ZemAutoUSer));
    EXPECT_TRUE(fs::is_directory(work / "temp" / "DEMO"));
    EXPECT_TRUE(boxes.empty());
    auto root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::RootWindow()));
    EXPECT_EQ(root->getTitle().rfind("Demo-Verlag / 1", 0), 0u) << root->getTitle();
}

TEST_F(StartTest, LoginWrongPasswordIsLoggedWithoutThePassword)
{
    typeLogin("DEMO", "geheim9");
    EXPECT_FALSE(zem::PassWord("DEMO"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Der Benutzername oder das Kennwort ist falsch.");
    EXPECT_FALSE(fs::exists(work / "temp" / "DEMO"));
    zem::QuietTable log("RunError", "RELOG", "C");
    ASSERT_TRUE(log.ok());
    int rows = 0;
    log.forEach([&] {
        if (xb::trimBlanks(log.get("DURCHF").toStr()) != "Login gescheitert")
            return;
        ++rows;
        EXPECT_EQ(log.get("USER").toStr().rfind("DEMO/", 0), 0u);
        EXPECT_EQ(log.get("FEHLERDAT").toStr(), Value(xb::Date::today()).toStr());
    });
    EXPECT_EQ(rows, 1);
    // Neither the table nor its memo file holds the password.
    for (const char* ext : {".DBF", ".FPT"}) {
        std::string path = zem::GenFname("RunError", Value("C"));
        path = path.substr(0, path.size() - 4) + ext;
        EXPECT_EQ(readFile(xb::resolvePath(path)).find("geheim9"), std::string::npos) << ext;
    }
}

// After each failed login the next answer to that name at this station waits longer: 1, 2, 4 … s, at
// most 30 s; the count is kept beside table User (a new start reads it again), and a login that
// succeeds clears it. The clock is the test's own: no test waits for real.
TEST_F(StartTest, FailedLoginsBrakeTheNextAnswer)
{
    double now = 1000;
    std::vector<double> waits;
    zem::setLoginBrakeClock({[&] { return now; }, [&](double s) {
                                 waits.push_back(s);
                                 now += s;
                             }});
    for (int i = 0; i < 7; ++i) {
        typeLogin("DEMO", "falsch" + std::to_string(i));
        EXPECT_FALSE(zem::PassWord("DEMO"));
        now += 0.1;  // the clerk types again at once
    }
    ASSERT_EQ(waits.size(), 6u);
    const double expected[] = {1, 2, 4, 8, 16, 30};
    for (size_t i = 0; i < waits.size(); ++i)
        EXPECT_NEAR(waits[i], expected[i] - 0.1, 1e-6) << i;
    // The count is in the file beside table User: a new start goes on from it.
    const std::string brake = xb::resolvePath(zem::GenFname("Loginbrk.txt", Value("C")));
    EXPECT_NE(readFile(brake).find("DEMO\t"), std::string::npos) << readFile(brake);
    zem::setLoginBrakeClock({[&] { return now; }, [&](double s) {
                                 waits.push_back(s);
                                 now += s;
                             }});
    typeLogin("demo", "demo");
    EXPECT_TRUE(zem::PassWord("DEMO"));
    ASSERT_EQ(waits.size(), 7u);
    EXPECT_NEAR(waits.back(), 30 - 0.1, 1e-6);
    // Accepted: the next wrong password is answered at once again.
    typeLogin("DEMO", "falsch");
    EXPECT_FALSE(zem::PassWord("DEMO"));
    EXPECT_EQ(waits.size(), 7u);
    EXPECT_EQ(zem::loginBrakeDelay(40), 30.0);
    zem::setLoginBrakeClock({});
}

// Someone else at a station that proposes its own name: Shift+Tab from the password back into the name,
// the name typed over the proposal, Tab, the password, Enter, as real keys on the dialog's window. The name
// typed replaces the proposal as it does when the field is entered forwards.
TEST_F(StartTest, ANameTypedAfterShiftTabReplacesTheProposedOne)
{
    std::string shownName;
    zem::setLoginHook([&](const zem::LoginView& v) {
        auto window = std::dynamic_pointer_cast<zem::XbpZemDialog>(v.window);
        ASSERT_TRUE(window);
        QWidget* w = window->widget();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30'000));
        keytest::settle();
        ASSERT_TRUE(v.password && v.password->hasInputFocus());
        QWindow* handle = w->windowHandle();
        keytest::keyboardClick(handle, Qt::Key_Backtab, Qt::ShiftModifier);
        keytest::settle();
        EXPECT_TRUE(v.user->hasInputFocus());
        keytest::typeText(window, "DEMO");
        auto name = std::dynamic_pointer_cast<xb::xbp::XbpSle>(v.user);
        ASSERT_TRUE(name);
        shownName = name->editBuffer();
        // A name typed wrong would end the program at the login: the check below reports it instead.
        if (xb::trimBlanks(shownName) != "DEMO")
            name->setEditBuffer("DEMO");
        keytest::keyboardClick(handle, Qt::Key_Tab);
        keytest::settle();
        keytest::typeText(window, "demo");
        keytest::keyboardClick(handle, Qt::Key_Return);
    });
    EXPECT_TRUE(zem::PassWord("vm"));
    EXPECT_EQ(xb::trimBlanks(shownName), "DEMO");
    EXPECT_EQ(ZemDef().getStr(ZD::User), "DEMO");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(StartTest, LoginWithoutPasswordFlagTakesAnyKnownUserByName)
{
    passwordFlag(false);
    typeLogin("  demo", "");
    ASSERT_TRUE(zem::PassWord("SOMEBODY"));
    EXPECT_FALSE(seen.password);
    EXPECT_EQ(ZemDef().getStr(ZD::User), "DEMO");
}

TEST_F(StartTest, DataServerLogsInWithoutWaiting)
{
    ZemDef().set(ZD::IsDataServer, Value(true));
    bool shown = false;
    zem::setLoginHook([&](const zem::LoginView& v) {
        shown = true;
        EXPECT_FALSE(v.password);  // no password on the data server
    });
    ASSERT_TRUE(zem::PassWord("ZEMDS"));
    EXPECT_TRUE(shown);
    EXPECT_EQ(ZemDef().getStr(ZD::User), "ZEMDS");
    EXPECT_TRUE(fs::is_directory(work / "temp" / "ZEMDS"));
}

TEST_F(StartTest, ClientChoiceSingleAndAutomaticNumbers)
{
    ASSERT_TRUE(zem::UtMandantWahl());
    EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::MAndNr)), "M0001");
    addClients();
    struct Case {
        bool automatic;
        const char* number;
        const char* client;
    };
    // Out of range, not a number, or not automatic: no automatic choice; the list opens and its close
    // takes the client under the cursor, the first.
    const Case cases[] = {{true, "2", "M0002"}, {true, " 3", "M0003"}, {true, "4", "M0001"}, {true, "0", "M0001"},
                          {true, "x", "M0001"}, {false, "2", "M0001"}};
    for (const Case& c : cases) {
        ZemDef().set(ZD::MAndNr, Value(""));
        ZemDef().set(ZD::ZemAutoMandant, Value(c.automatic));
        ZemDef().set(ZD::ZemAutoMandantNr, Value(c.number));
        ListAnswer close{.enter = false};
        answerList(close);
        ASSERT_TRUE(zem::UtMandantWahl()) << c.number;
        EXPECT_EQ(close.opened, std::string(c.client) == "M0001" ? 1 : 0) << c.number;
        timers.clear();
        EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::MAndNr)), c.client) << c.number;
        EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::Gruppe)), c.client) << c.number;
        EXPECT_FALSE(zem::MskGet(Value("060")).isObject()) << c.number;
    }
}

TEST_F(StartTest, ClientListTakesTheHighlightedClientOnEnterOrClose)
{
    addClients();
    struct Case {
        int downs;
        bool enter;
        const char* client;
    };
    for (const Case& c : {Case{1, true, "M0002"}, Case{2, false, "M0003"}, Case{0, true, "M0001"}}) {
        ZemDef().set(ZD::MAndNr, Value(""));
        ListAnswer answer{.downs = c.downs, .enter = c.enter, .callAgain = true};
        answerList(answer);
        ASSERT_TRUE(zem::UtMandantWahl()) << c.client;
        EXPECT_EQ(answer.opened, 1) << c.client;
        EXPECT_TRUE(answer.againResult) << "a second call raises the open list";
        EXPECT_EQ(answer.registered, 1) << "one list";
        EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::MAndNr)), c.client);
        const std::string name = std::string(c.client) == "M0001" ? "Demo-Verlag" : "Verlag " + std::string(c.client);
        EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::Mandant)), name);
        EXPECT_FALSE(zem::MskGet(Value("060")).isObject()) << "the list is closed";
        EXPECT_FALSE(zem::XbpZemBrowse::find(Value(60))) << "and its browse gone";
        timers.clear();
    }
}

TEST_F(StartTest, ClientChangeFromTheMenuAsksThenChoosesAndRenewsTheTitle)
{
    addClients();
    ZemDef().set(ZD::ZemAutoMandant, Value(true));
    ZemDef().set(ZD::ZemAutoMandantNr, Value("3"));
    zem::UtMandWahl();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Wollen Sie den Mandanten wechseln? Alle Masken werden geschlossen.");
    EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::MAndNr)), "M0003");
    EXPECT_TRUE(zem::clientReopenFlagged()) << "the main loop opens the new client's parameter record";
    zem::setClientChangeFlag(false);
    auto root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::RootWindow()));
    EXPECT_EQ(root->getTitle().rfind("Verlag M0003 / ", 0), 0u) << root->getTitle();
}

// A client whose folder or parameter record is missing is refused at the choice with message 2461 naming
// it: automatically chosen, the list opens instead; chosen in the list by Enter, the list stays for
// another choice; taken by closing the list, nothing is taken and the context keeps its client.
TEST_F(StartTest, ClientWithoutFolderOrParametersIsRefusedAtTheChoice)
{
    addClients({{"M0002", Folder::Full}, {"M0003", Folder::None}, {"M0004", Folder::NoValues},
                {"M0005", Folder::EmptyValues}});
    struct Case {
        const char* name;
        const char* automatic;  // "": no automatic choice
        int downs;
        bool enter;
        const char* client;     // in the context afterwards (M0009 the one before: none taken)
        bool result;
        std::vector<std::string> refusals;  // clients named by the messages
    };
    const Case cases[] = {
        {"automatic, no folder: the list, closed on the first", "3", 0, false, "M0001", true, {"M0003"}},
        {"automatic, no parameter table", "4", 0, false, "M0001", true, {"M0004"}},
        {"automatic, an empty parameter table", "5", 0, false, "M0001", true, {"M0005"}},
        {"automatic, a complete client", "2", 0, false, "M0002", true, {}},
        {"Enter on a client without folder, then the close", "", 2, true, "M0009", true, {"M0003", "M0003"}},
        {"Enter on a client without parameters, then the close", "", 3, true, "M0009", true, {"M0004", "M0004"}},
        {"the close on a complete client", "", 1, false, "M0002", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZemDef().set(ZD::MAndNr, Value("M0009"));
        ZemDef().set(ZD::ZemAutoMandant, Value(*c.automatic != 0));
        ZemDef().set(ZD::ZemAutoMandantNr, Value(c.automatic));
        ListAnswer answer{.downs = c.downs, .enter = c.enter, .closeAfterEnter = true};
        answerList(answer);
        boxes.clear();
        EXPECT_EQ(zem::UtMandantWahl(), c.result);
        timers.clear();
        EXPECT_EQ(xb::trimBlanks(ZemDef().getStr(ZD::MAndNr)), c.client);
        std::vector<std::string> named;
        for (const std::string& box : boxes)
            if (box.find("Der Mandant ") != std::string::npos)
                named.push_back(box.substr(box.find("M000"), 5));
        EXPECT_EQ(named, c.refusals);
        EXPECT_EQ(boxes.size(), c.refusals.size()) << "no other message";
        EXPECT_FALSE(zem::MskGet(Value("060")).isObject()) << "the list is closed";
    }
}

TEST_F(StartTest, LogoOfTheClientReplacesTheEarlierOne)
{
    auto root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::RootWindow()));
    auto logos = [&] {
        int n = 0;
        for (const auto& child : root->drawingArea()->childList())
            if (auto s = std::dynamic_pointer_cast<xb::xbp::XbpStatic>(child); s && s->caption.isObject())
                ++n;
        return n;
    };
    ZemDef().set(ZD::MAndNr, Value("M0001"));
    zem::AppsLogo();
    EXPECT_EQ(logos(), 0);  // no picture: nothing
    const fs::path dir = work / "system" / "M0001" / "ico";
    fs::create_directories(dir);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / "Zem.jpg").string())));
    zem::AppsLogo();
    zem::AppsLogo();
    EXPECT_EQ(logos(), 1);
    ZemDef().set(ZD::MAndNr, Value("M0002"));  // a client without a logo keeps the one shown
    zem::AppsLogo();
    EXPECT_EQ(logos(), 1);
}

TEST_F(StartTest, EmptyClientTableKeepsTheClientAndFails)
{
    ASSERT_TRUE(zem::NeUse(Value("Mandant"), Value("MFIX"), Value("C"), Value("C"), Value(), Value(true)));
    xb::dbe::__dbZap();
    zem::NeUse(Value(), Value("MFIX"));
    ZemDef().set(ZD::MAndNr, Value("M0001"));
    EXPECT_FALSE(zem::UtMandantWahl());
    EXPECT_EQ(ZemDef().getStr(ZD::MAndNr), "M0001");
}

TEST_F(StartTest, ApplicationListsHoldEachEntryOnceAfterTwoLogins)
{
    zem::fillAppLists();
    zem::fillAppLists();
    const Value apps = ZemDef().get(ZD::ZemAppArray);
    auto list = [&](size_t n) {
        std::vector<std::string> out;
        for (size_t i = 0; i < apps[n - 1].arrayLen(); ++i)
            out.push_back(apps[n - 1][i].toStr());
        return out;
    };
    EXPECT_EQ(list(1), (std::vector<std::string>{"BEL   - Belletristik", "SACH  - Sachbuch"}));
    EXPECT_EQ(list(3), (std::vector<std::string>{"1     - Ladenpreis"}));
    EXPECT_EQ(list(4), (std::vector<std::string>{"BH    - Buchhandel", "PRIV  - Privatkunden"}));
    EXPECT_EQ(list(5), (std::vector<std::string>{"100   - Verlag"}));
    ASSERT_EQ(list(8).size(), 7u);
    EXPECT_EQ(list(8)[6], "7 - Ramsch- / Makulierungsabsicht");

    ASSERT_TRUE(zem::NeUse(Value("MValues")));
    const Value accounts = zem::accountList();
    zem::NeUse(Value(), Value("MValues"));
    ASSERT_EQ(accounts.arrayLen(), 10u);
    EXPECT_EQ(accounts[0].toStr(), "0 - 8400       Erlöse 19 %");
    EXPECT_EQ(accounts[9].toStr(), "9 - " + std::string(10, ' ') + " ");
}

TEST_F(StartTest, AutostartTextWithQuoteReachesTheRunnerUnchanged)
{
    static std::vector<std::string> called;
    called.clear();
    xb::registerFunction("TestCall", [](xb::Args a) {
        called.push_back(xb::arg(a, 0).toStr());
        return Value();
    });
    const std::string call = "TestCall(\"it's\")";
    ZemDef().set(ZD::User, Value("DEMO"));
    ASSERT_TRUE(zem::writeUserField(
        "AUTOSTART", Value(zem::AtoMemo(Value::array({Value::array({Value("Probe"), Value(call)})})))));
    zem::MnResetCallstack();
    xb::callIfRegistered("MnRunAutostart");
    EXPECT_EQ(called, std::vector<std::string>{"it's"});
    const Value stack = zem::MngetCallstack();
    ASSERT_EQ(stack.arrayLen(), 1u);
    EXPECT_EQ(stack[0].toStr(), call);
}

// ---------------------------------------------------------------------------------------------------
// Child processes.

// A child started in the background, killed (with everything it started) when the test ends.
class Background {
public:
    Background(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env, const std::string& out)
        : out_(out)
    {
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setpgid(0, 0);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0), dup2(o, 1), dup2(o, 2);
            oxatest::execWith(program, args, env);
        }
    }
    ~Background()
    {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string output() const { return oxatest::slurp(out_); }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Waits until the output holds text (false after the limit or when the child ended).
    bool waitFor(const std::string& text, int seconds = 30) const
    {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
             std::chrono::steady_clock::now() < until;) {
            if (output().find(text) != std::string::npos)
                return true;
            if (!running())
                return output().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    std::string out_;
};

class OxaRun : public ::testing::Test {
protected:
    std::vector<std::pair<std::string, std::string>> env(const std::string& script) const
    {
        return {{"OXA_BASE", base()},
                {"XDG_RUNTIME_DIR", temp.path().string()},
                {"OXA_SCRIPT", script},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    oxatest::ChildRun scripted(const std::string& script, std::vector<std::string> args = {}) const
    {
        oxatest::Limits limits;
        limits.env = env(script);
        args.insert(args.begin(), {"-platform", "offscreen"});
        oxatest::ChildRun r = oxatest::runChild(OXA_SCRIPTED, args, limits);
        EXPECT_FALSE(r.timedOut) << script << "\n" << r.out << r.err;
        return r;
    }
    std::string base() const { return temp.file("base"); }
    // A ready installation (built by a first run that ends at the login).
    void install() const
    {
        const oxatest::ChildRun r = scripted("esc");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_TRUE(zem::installationExists(base()));
    }
    static bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

    oxa::test::TempDir temp{"oxa-run"};
};

TEST_F(OxaRun, EmptyFolderToLoginRootWindowMenuAndQuit)
{
    const oxatest::ChildRun r =
        scripted("user=DEMO password=demo shots=" + std::string(START_GALLERY_DIR), {"demo"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "Neue Installation in " + base())) << r.out;
    EXPECT_TRUE(has(r.out, "login: user and password\n")) << r.out;
    // The user number stands as stored (five characters).
    EXPECT_TRUE(has(r.out, "title: Demo-Verlag / 1     DEMO")) << r.out;
    EXPECT_TRUE(has(r.out, "menu: ~Stammdaten|~Druck|E~xtras|~Fenster|~?\n")) << r.out;
    EXPECT_TRUE(has(r.out, "box: Wollen Sie das Programm beenden?")) << r.out;
    EXPECT_TRUE(fs::is_directory(fs::path(base()) / "temp" / "DEMO"));
    for (const char* png : {"start_login.png", "start_root.png"})
        EXPECT_TRUE(fs::exists(fs::path(START_GALLERY_DIR) / png)) << png;
}

TEST_F(OxaRun, AnInstallationWithoutTaskSecretGetsOneAndKeepsIt)
{
    install();
    fs::path key;
    for (const auto& e : fs::recursive_directory_iterator(base()))
        if (e.path().filename().string().starts_with("TASKKEY"))
            key = e.path();
    ASSERT_FALSE(key.empty()) << "a new installation has its task secret";
    fs::remove(key);
    ASSERT_EQ(scripted("esc").status, 0);
    ASSERT_TRUE(fs::exists(key));
    const auto first = fs::last_write_time(key);
    ASSERT_EQ(scripted("esc").status, 0);
    EXPECT_EQ(fs::last_write_time(key), first) << "the workstations' shared secret is kept";
}

// An unknown user ends the program with its message, as before, and counts for the login brake as a
// wrong password does: the second try is answered only after the first failure's wait.
TEST_F(OxaRun, UnknownUserCountsForTheLoginBrake)
{
    install();
    const oxatest::ChildRun first = scripted("user=NIEMAND password=x", {"NIEMAND"});
    EXPECT_EQ(first.status, 1) << first.out << first.err;
    fs::path brake;
    for (const auto& e : fs::recursive_directory_iterator(base()))
        if (e.path().filename() == "LOGINBRK.TXT")
            brake = e.path();
    ASSERT_FALSE(brake.empty());
    EXPECT_NE(readFile(brake).find("NIEMAND\t"), std::string::npos);
    EXPECT_NE(readFile(brake).find("\t1\t"), std::string::npos) << readFile(brake);
    const auto start = std::chrono::steady_clock::now();
    const oxatest::ChildRun second = scripted("user=NIEMAND password=x", {"NIEMAND"});
    EXPECT_EQ(second.status, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_NE(readFile(brake).find("\t2\t"), std::string::npos) << readFile(brake);
}

TEST_F(OxaRun, HelpMenuShowsTheProgramInformation)
{
    const oxatest::ChildRun r = scripted("user=DEMO password=demo info", {"demo"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The about box's first line is the version text of the context.
    EXPECT_TRUE(has(r.out, "info: Programminformation | Oxa ")) << r.out;
}

TEST_F(OxaRun, ClientAndUserChangeRebuildTheMenuOnce)
{
    install();
    const oxatest::ChildRun r = scripted("user=DEMO password=demo keys=F3,F2");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string menu = "menu: ~Stammdaten|~Druck|E~xtras|~Fenster|~?\n";
    size_t menus = 0, logins = 0;
    for (size_t at = 0; (at = r.out.find(menu, at)) != std::string::npos; at += menu.size())
        ++menus;
    for (size_t at = 0; (at = r.out.find("login: ", at)) != std::string::npos; ++at)
        ++logins;
    // The client change runs a new pass; the user change logs in again and builds the menu anew.
    EXPECT_EQ(menus, 3u) << r.out;
    EXPECT_EQ(logins, 2u) << r.out;
    EXPECT_TRUE(has(r.out, "box: Wollen Sie den Benutzer wechseln? Alle Masken werden geschlossen.")) << r.out;
}

TEST_F(OxaRun, EveryLoginLoadsTheCodeListsAndAppliesTheUsersFont)
{
    install();
    // DEMO (user number 1) has a font stored in its ParamUsr record.
    xb::dbe::dbeSys();
    const std::string config = (fs::path(base()) / "CONFIG").string();
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", config + "/PARAMUSR.PAR", "PFONT", false));
    ASSERT_TRUE(xb::dbe::DbGoto(1));
    xb::dbe::FieldPut("FAMILYNAME", Value("Arial"));
    xb::dbe::FieldPut("NOMINALPS", Value(12));
    xb::dbe::FieldPut("BOLD", Value(true));
    xb::dbe::DbCloseArea();

    const oxatest::ChildRun r = scripted("user=DEMO password=demo keys=F2");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto count = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = 0; (at = r.out.find(line, at)) != std::string::npos; at += line.size())
            ++n;
        return n;
    };
    // Both logins (the second after the user change): the installation's countries, the stored font.
    EXPECT_EQ(count("countries: A   - Österreich|CH  - Schweiz|D   - Deutschland\n"), 2u) << r.out;
    EXPECT_EQ(count("font: 12.Arial Bold\n"), 2u) << r.out;
    // The initialisation window was shown and closed with its profile "000S" of the user.
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", config + "/USERDEF.DBF", "UDEF", true, true));
    bool profile = false;
    for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip(1))
        profile = profile || (xb::trimBlanks(xb::dbe::FieldGet("USER").toStr()) == "DEMO" &&
                              xb::trimBlanks(xb::dbe::FieldGet("PROFIL").toStr()) == "000S");
    xb::dbe::DbCloseArea();
    EXPECT_TRUE(profile);
}

TEST_F(OxaRun, DataServerStartsWithoutDialogInputOrMenu)
{
    install();
    const oxatest::ChildRun r = scripted("wait", {"zemds"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "login: user\n")) << r.out;
    EXPECT_TRUE(has(r.out, "title: Demo-Verlag / 2     ZEMDS")) << r.out;
    EXPECT_TRUE(has(r.out, "menu: \n")) << r.out;
    EXPECT_FALSE(has(r.out, "box:")) << r.out;  // the data server shows no box
}

// The data server as a workstation runs it: its window, the due test task, a task request of another
// process over TCP, and the stop button that ends the running task, the listener and the program.
TEST_F(OxaRun, DataServerRunsItsTasksAndRequestsUntilItsButtonStopsIt)
{
    install();
    xb::dbe::dbeSys();
    const fs::path data = fs::path(base()) / "DATA";
    // A configured port switches the listener on; the data server of this run binds one the system picks and
    // tells it (a port probed free here could be taken by another process before the server binds it).
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", (data / "M0001" / "MVALUES.DBF").string(), "DSVAL", false));
    ASSERT_TRUE(xb::dbe::DbGoto(1));
    xb::dbe::FieldPut("SOCKETPORT", Value(1));
    // The workstations send their stored selections to the data server.
    xb::dbe::FieldPut("PDATASERVU", Value("J"));
    xb::dbe::FieldPut("SOCKETIPS", Value("127.0.0.1"));
    xb::dbe::DbCloseArea();
    // The test task runs again whenever it is not running: the stop always finds it at work.
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", (data / "TASKS.DBF").string(), "DSTASK", false));
    for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip(1))
        if (xb::dbe::FieldGet("DATAREFNR").toStr() == "0000000001")
            xb::dbe::FieldPut("IMMER", Value("J"));
    xb::dbe::DbCloseArea();
    auto task = [&](const char* ref) {
        std::string status;
        if (!xb::dbe::DbUseArea(true, "", (data / "TASKS.DBF").string(), "DSREAD", true, true))
            return std::string("cannot open");
        for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip(1))
            if (xb::dbe::FieldGet("DATAREFNR").toStr() == ref)
                status = xb::trimBlanks(xb::dbe::FieldGet("STATUS").toStr());
        xb::dbe::DbCloseArea();
        return status;
    };

    const std::string shots = temp.file("shots");
    fs::create_directories(shots);
    oxatest::ChildRun r;
    std::thread child([&] {
        oxatest::Limits limits;
        limits.env = env("serve shots=" + shots);
        limits.seconds = 120;
        r = oxatest::runChild(OXA_SCRIPTED, {"-platform", "offscreen", "zemds"}, limits);
    });
    // The window shows once the server runs; the listener is up then.
    for (int i = 0; i < 600 && !fs::exists(fs::path(shots) / "dataserver_window.png"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(fs::path(shots) / "dataserver_window.png"));
    int port = 0;
    std::ifstream(fs::path(shots) / "port") >> port;
    ASSERT_GT(port, 1);
    // The workstations send to the port the data server listens on.
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", (data / "M0001" / "MVALUES.DBF").string(), "DSVAL", true));
    ASSERT_TRUE(xb::dbe::DbGoto(1));
    ASSERT_TRUE(xb::dbe::DbRLock(1));
    xb::dbe::FieldPut("SOCKETPORT", Value(port));
    ASSERT_TRUE(xb::dbe::DbCommit());
    ASSERT_EQ(int(xb::dbe::FieldGet("SOCKETPORT").toNum()), port);
    xb::dbe::DbRUnlock(1);
    xb::dbe::DbCloseArea();
    fs::copy_file(fs::path(shots) / "dataserver_window.png", fs::path(START_GALLERY_DIR) / "dataserver_window.png",
                  fs::copy_options::overwrite_existing);

    ASSERT_NE(task("0000000005"), "OK");
    // Another workstation starts the demo selection "Kunden im Süden" from the address list's task list: it
    // sends the request signed with the installation's key, the data server runs it.
    // Its run-time folder is its own: the data server is not an earlier copy of this program there.
    oxatest::Limits workstation;
    workstation.env = env("user=DEMO password=demo request=0000000005");
    const std::string runtime = temp.file("workstation");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    for (auto& [name, value] : workstation.env)
        if (name == "XDG_RUNTIME_DIR")
            value = runtime;
    const oxatest::ChildRun client = oxatest::runChild(OXA_SCRIPTED, {"-platform", "offscreen"}, workstation);
    EXPECT_FALSE(client.timedOut);
    EXPECT_EQ(client.status, 0) << client.out << client.err;
    EXPECT_TRUE(has(client.out, "request: started 0000000005\n")) << client.out;
    EXPECT_FALSE(has(client.out, "Hintergrundaufgaben")) << "the selection runs on the data server, not here";
    EXPECT_FALSE(has(client.out, "Datenserver")) << client.out;  // no message that nothing was sent
    bool ran = false;
    for (int i = 0; i < 600 && !ran; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ran = task("0000000005") == "OK";
    }
    EXPECT_TRUE(ran) << task("0000000005");
    bool result = false;
    for (const auto& e : fs::recursive_directory_iterator(data))
        result = result || xb::upperUtf8(e.path().filename().string()) == "SEL0000000005.DBF";
    EXPECT_TRUE(result);

    std::ofstream(fs::path(shots) / "stop") << "stop";
    child.join();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "server: window\n")) << r.out;
    // The button was clicked while a task's progress window was modal.
    EXPECT_TRUE(has(r.out, "server: stop over Dateien Reorg \n")) << r.out;
    EXPECT_EQ(task("0000000001"), "Abbruch!");

    std::vector<std::string> lines;
    oxa::registerAllFunctions();  // the event log's index keys call the program's functions
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", (fs::path(base()) / "CONFIG" / "RUNERROR.DBF").string(), "DSLOG", true, true));
    for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip(1))
        lines.push_back(xb::trimBlanks(xb::dbe::FieldGet("DURCHF").toStr()));
    xb::dbe::DbCloseArea();
    auto count = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(count("Trevlon Datenbank Server gestartet"), 1);
    EXPECT_EQ(count("Trevlon Datenbank Server gestoppt"), 1);
    EXPECT_GE(count("Test gestartet"), 1);
}

// Where a password is asked, an unknown name and a wrong password read alike (a guesser learns no names);
// each keeps its ending: the unknown name quits at once with status 1, the wrong password through progend.
// Without passwords the name is all there is to get right, and the message says so.
TEST_F(OxaRun, LoginEndings)
{
    install();
    struct Case {
        bool passwords;  // Param's password flag
        const char* script;
        int status;
        const char* box;  // the message shown, "" for none
    };
    const char* rejected = "Der Benutzername oder das Kennwort ist falsch.";
    const Case cases[] = {
        {true, "user=DEMO password=falsch", 0, rejected},
        {true, "user=NIEMAND password=demo", 1, rejected},
        {true, "user=DEMO esc", 0, ""},
        {true, "user=DEMO cancel", 0, ""},
        {true, "user=DEMO close", 0, ""},
        {false, "user=NIEMAND", 1, "Der Benutzername ist nicht bekannt."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(xb::dbe::DbUseArea(true, "", (fs::path(base()) / "CONFIG" / "PARAM.PAR").string(), "PFLAG", false,
                                       false));
        xb::dbe::FieldPut("_ISPASS", Value(std::string(20, ' ') + (c.passwords ? "J" : " ")));
        xb::dbe::DbCloseArea();
        const oxatest::ChildRun r = scripted(c.script);
        EXPECT_EQ(r.status, c.status) << c.script << "\n" << r.out << r.err;
        EXPECT_FALSE(has(r.out, "title:")) << c.script << "\n" << r.out;
        if (*c.box)
            EXPECT_TRUE(has(r.out, std::string("box: ") + c.box)) << c.script << "\n" << r.out;
        else
            EXPECT_FALSE(has(r.out, "box:")) << c.script << "\n" << r.out;
    }
}

TEST_F(OxaRun, MissingTablesEndTheStartWithAMessage)
{
    install();
    struct Case {
        const char* file;  // below the installation, moved away for the run
        const char* reason;
    };
    const Case cases[] = {
        {"CONFIG/PARAM.PAR", "die Tabelle Param kann nicht gelesen werden."},
        {"CONFIG/USER.CTL", "die Tabelle User kann nicht gelesen werden."},
        {"CONFIG/MANDANT.CTL", "es ist kein Mandant angelegt oder die Tabelle Mandant kann nicht gelesen werden."},
        {"DATA/M0001/MVALUES.DBF", "die Mandantenparameter (MValues) können nicht gelesen werden."},
    };
    for (const Case& c : cases) {
        const fs::path file = fs::path(base()) / c.file, aside = file.string() + ".aside";
        fs::rename(file, aside);
        const oxatest::ChildRun r = scripted("user=DEMO password=demo");
        fs::rename(aside, file);
        EXPECT_EQ(r.status, 1) << c.file << "\n" << r.out << r.err;
        std::string shown = r.out;  // the box's lines joined again
        std::replace(shown.begin(), shown.end(), '|', ' ');
        EXPECT_TRUE(has(shown, std::string("box: Das Programm kann nicht gestartet werden: ") + c.reason))
            << c.file << "\n" << r.out;
        EXPECT_FALSE(has(r.out, "title:")) << c.file;
    }
}

TEST_F(OxaRun, OxatoolPasswdReplacesThePassword)
{
    install();
    oxatest::Limits limits;
    limits.input = "neu123\n";
    oxatest::ChildRun set = oxatest::runChild(OXATOOL, {"passwd", base(), "demo"}, limits);
    EXPECT_EQ(set.status, 0) << set.out << set.err;
    EXPECT_EQ(set.out, "password of DEMO set\n");
    EXPECT_TRUE(has(scripted("user=DEMO password=neu123").out, "title: Demo-Verlag"));
    EXPECT_TRUE(has(scripted("user=DEMO password=demo").out, "box: Der Benutzername oder das Kennwort ist falsch."));

    struct Bad {
        const char* user;
        const char* input;
    };
    for (const Bad& b : {Bad{"NIEMAND", "abc\n"}, Bad{"DEMO", "elfzeichen1\n"}, Bad{"DEMO", "\n"}}) {
        limits.input = b.input;
        const oxatest::ChildRun r = oxatest::runChild(OXATOOL, {"passwd", base(), b.user}, limits);
        EXPECT_EQ(r.status, 1) << b.user << " " << b.input << r.err;
    }
    EXPECT_TRUE(has(scripted("user=DEMO password=neu123").out, "title: Demo-Verlag"));
}

// An installation made by an earlier version (oxatool init from the install files of commit 6924cca)
// opened by today's program at two stations at the same moment: one brings it up to today's install
// files, the other waits for it and finds it current; both come to the login. The event log holds one row
// of it; message 2705 reads today's text, TASKS.STATUS takes "angefordert" whole, its records are all there.
TEST_F(OxaRun, AnEarlierInstallationIsBroughtUpOnceWhenTwoStationsOpenIt)
{
    oxatest::Limits init;
    init.env = {{"OXA_INSTALL", (fs::path(OXA_SOURCE_DIR) / "WFUNX/dictionary/tests/fixtures/install-6924cca").string()}};
    const oxatest::ChildRun made = oxatest::runChild(OXATOOL, {"init", base()}, init);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::string tasks = (fs::path(base()) / "DATA" / "TASKS.DBF").string();
    xb::dbe::dbeSys();
    oxa::registerAllFunctions();  // the tags' keys
    auto taskRows = [&] {
        std::vector<std::string> rows;
        EXPECT_TRUE(xb::dbe::DbUseArea(true, "", tasks, "TASKS", true, true));
        for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip(1))
            rows.push_back(xb::trimBlanks(xb::dbe::FieldGet("DATAREFNR").toStr()) + " " +
                           xb::trimBlanks(xb::dbe::FieldGet("BEZEICH").toStr()));
        xb::dbe::DbCloseArea();
        return rows;
    };
    const std::vector<std::string> before = taskRows();
    ASSERT_FALSE(before.empty());

    std::vector<std::unique_ptr<oxatest::StartedChild>> stations;
    for (int s = 0; s < 2; ++s) {
        oxatest::Limits limits;
        limits.env = env("esc");
        const std::string runtime = temp.file("station" + std::to_string(s));
        fs::create_directories(runtime);
        for (auto& [name, value] : limits.env)
            if (name == "XDG_RUNTIME_DIR")
                value = runtime;
        stations.push_back(std::make_unique<oxatest::StartedChild>(OXA_SCRIPTED,
                                                                   std::vector<std::string>{"-platform", "offscreen"}, limits));
    }
    int broughtUp = 0;
    for (auto& station : stations) {
        const oxatest::ChildRun r = station->finish();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "login:")) << r.out;
        broughtUp += has(r.out, "Installationsdateien gebracht");
    }
    EXPECT_EQ(broughtUp, 1);

    int rows = 0;
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", (fs::path(base()) / "CONFIG" / "RUNERROR.DBF").string(), "EP", true, true));
    for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip(1))
        rows += xb::trimBlanks(xb::dbe::FieldGet("DURCHF").toStr()).starts_with("Installation auf den Stand der Installationsdateien");
    xb::dbe::DbCloseArea();
    EXPECT_EQ(rows, 1);
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", (fs::path(base()) / "SYSTEM" / "MESSAGE.DBF").string(), "MSG", true, true));
    ASSERT_TRUE(xb::dbe::DbGoto(2705));
    EXPECT_TRUE(xb::trimBlanks(xb::dbe::FieldGet("MESSTEXT").toStr()).starts_with("Der Wert passt nicht"));
    xb::dbe::DbCloseArea();
    EXPECT_EQ(taskRows(), before);
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", tasks, "TASKS", true, false));
    ASSERT_TRUE(xb::dbe::DbGoto(1));
    ASSERT_TRUE(xb::dbe::DbRLock(1));
    xb::dbe::FieldPut("STATUS", Value("angefordert"));
    xb::dbe::DbCommit();
    EXPECT_EQ(xb::trimBlanks(xb::dbe::FieldGet("STATUS").toStr()), "angefordert");
    xb::dbe::DbCloseArea();
}

// An earlier installation met at the start while another station's update holds it: before it waits, the
// station says so in a window over its main window; once the other lets go, it brings the installation
// up itself and the window names the tables as they come up; then the login follows.
TEST_F(OxaRun, TheStartWindowTellsTheWaitAndTheTablesOfTheUpdate)
{
    oxatest::Limits init;
    init.env = {{"OXA_INSTALL", (fs::path(OXA_SOURCE_DIR) / "WFUNX/dictionary/tests/fixtures/install-6924cca").string()}};
    const oxatest::ChildRun made = oxatest::runChild(OXATOOL, {"init", base()}, init);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    fs::path stamp;
    for (const auto& e : fs::recursive_directory_iterator(base()))
        if (xb::upperAscii(e.path().filename().string()) == "STAND.TXT")
            stamp = e.path();
    ASSERT_FALSE(stamp.empty());
    // The other station's update: its lock on the level file.
    const int other = ::open(stamp.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(other >= 0 && xb::dbe::lockRange(other, 0, 1, true, false));

    const fs::path picture = fs::path(START_GALLERY_DIR) / "start_update.png";
    fs::remove(picture);
    Background station(OXA_SCRIPTED, {"-platform", "offscreen"},
                       env("esc updates shots=" + std::string(START_GALLERY_DIR)), temp.file("station.out"));
    const std::string window = "update: Aktualisierung der Installation | ";
    ASSERT_TRUE(station.waitFor(window + "Wartet auf eine andere Arbeitsstation ...", 120)) << station.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(has(station.output(), "login:")) << "it waits";
    ::close(other);
    ASSERT_TRUE(station.waitFor("login:", 120)) << station.output();
    const std::string out = station.output();
    EXPECT_TRUE(has(out, "Installationsdateien gebracht")) << out;
    // After the wait, the tables the update brought up (the window's first words before them).
    std::vector<std::string> shown;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);)
        if (l.starts_with(window) && !has(l, "Wartet") && !has(l, "Initialisierung"))
            shown.push_back(l.substr(window.size()));
    ASSERT_FALSE(shown.empty()) << out;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(shown[0][0])) && shown[0].ends_with(" ...")) << shown[0];
    EXPECT_LT(out.find(window + "Wartet"), out.find(window + shown[0]));
    EXPECT_LT(out.find(window + shown.back()), out.find("login:"));
    EXPECT_TRUE(fs::exists(picture)) << "the window's picture";
}

// An update another station keeps from a table: the start's message names the table and why.
TEST_F(OxaRun, AnIncompleteUpdateNamesItsTablesAndCausesAtTheStart)
{
    oxatest::Limits init;
    init.env = {{"OXA_INSTALL", (fs::path(OXA_SOURCE_DIR) / "WFUNX/dictionary/tests/fixtures/install-6924cca").string()}};
    const oxatest::ChildRun made = oxatest::runChild(OXATOOL, {"init", base()}, init);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    xb::dbe::dbeSys();
    oxa::test::HeldElsewhere held((fs::path(base()) / "DATA" / "TASKS.DBF").string(), 1);
    ASSERT_TRUE(held.held());
    const oxatest::ChildRun r = scripted("esc");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out + r.err, "nicht vollständig auf den Stand")) << r.out << r.err;
    EXPECT_TRUE(has(r.out + r.err, "TASKS: in Benutzung")) << r.out << r.err;
}

TEST_F(OxaRun, SecondCopyEndsAtOnceUnlessStartMarker)
{
    install();
    Background first(OXA_SCRIPTED, {"-platform", "offscreen"}, env("wait"), temp.file("first.out"));
    ASSERT_TRUE(first.waitFor("login:")) << first.output();
    const auto start = std::chrono::steady_clock::now();
    const oxatest::ChildRun second = scripted("user=DEMO esc");
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(second.out, "");  // no window: the login never showed
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    touch(fs::path(base()) / zem::kStartMarker);
    const oxatest::ChildRun third = scripted("user=DEMO esc");
    EXPECT_EQ(third.status, 0) << third.out << third.err;
    EXPECT_TRUE(has(third.out, "login:")) << third.out;
    EXPECT_TRUE(first.running());
}

TEST_F(OxaRun, RealProgramBuildsTheInstallationAndKeepsOneCopy)
{
    Background first(OXA, {"-platform", "offscreen"}, env(""), temp.file("first.out"));
    ASSERT_TRUE(first.waitFor("Neue Installation in " + base())) << first.output();
    for (int i = 0; i < 500 && !fs::exists(temp.path() / "OXA.sock"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    oxatest::Limits limits;
    limits.env = env("");
    limits.seconds = 30;
    const oxatest::ChildRun second = oxatest::runChild(OXA, {"-platform", "offscreen"}, limits);
    EXPECT_FALSE(second.timedOut);
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_TRUE(first.running());
}

}  // namespace
