#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/os/desktop.h"
#include "platform/os/instance.h"
#include "platform/os/os.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/codepage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fsys = std::filesystem;
using xb::Value;

namespace {

// The arguments live in this function's own vector, so whatever a function writes back into them
// is lost on return. Tests that look at changed arguments keep a vector of their own and use
// xb::callFunction directly.
Value call(const char* name, std::vector<Value> args = {})
{
    return xb::callFunction(name, xb::Args(args));
}

class WinApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Functions are found by name, so they must be registered before the first call().
        zem::registerWinApiFunctions();
        zem::ZemDef().Initclass();
        fsys::create_directories(dir_ / "Belege");
        std::ofstream(dir_ / "Preisliste.pdf") << "%PDF";
        // printf repeats its format for each argument, so the script writes one argument per line.
        // An expected text therefore ends in a newline: a handed-over path P is read back as
        // "P\n", and two arguments would show up as two lines.
        std::ofstream(dir_ / "recorder") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (dir_ / "args").string()
                                         << "\"\n";
        ::chmod((dir_ / "recorder").c_str(), 0755);
        xb::os::setDesktopOpener((dir_ / "recorder").string(), true);
        xb::os::setLogSink([this](const std::string& l) { log_.push_back(l); });
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        xb::os::setDesktopOpener("xdg-open");
        // The sink holds a pointer to this fixture; left installed, a later log line would be
        // pushed into a destroyed vector.
        xb::os::setLogSink(nullptr);
        // The window test installs a handler that refers to a local vector, which is already gone
        // when this runs.
        xb::os::setWindowHandler(nullptr);
    }
    // What the handler got ("" when it did not run), and forget it.
    std::string opened()
    {
        // Read straight after the call under test, so the opener script has to be finished by
        // then. If the file is missing, nothing is copied and the result is "".
        std::ifstream in(dir_ / "args");
        std::stringstream ss;
        ss << in.rdbuf();
        // Without the removal, a case in which nothing starts would read the arguments of the case
        // before it.
        fsys::remove(dir_ / "args");
        return ss.str();
    }
    // Must stay declared before dir_, which is initialised from it: members are built in
    // declaration order.
    oxa::test::TempDir tmp_{"oxa-winapi"};
    fsys::path dir_ = tmp_.path();
    std::vector<std::string> log_;
};

// A call that cannot be served still has to answer with a number the macro code can test, set the
// last error and leave one log line with its name. The failure value differs by function: 0 for
// the event log calls, -2 for the telephone call, and a nonzero code for the registry calls.
// 2147483650 is above the largest signed 32-bit integer, 2147483647, and is passed as a double.
TEST_F(WinApi, UnavailableCallsReturnTheirFailureValue)
{
    struct Case {
        const char* name;
        std::vector<Value> args;
        double result;
        double lastError;
    } cases[] = {
        {"OpenEventLogA", {Value(), Value("Application")}, 0, 120},
        {"CloseEventLog", {Value(1)}, 0, 120},
        {"GetOldestEventLogRecord", {Value(1), Value(0)}, 0, 120},
        {"GetNumberOfEventLogRecords", {Value(1), Value(0)}, 0, 120},
        {"tapiRequestMakeCall", {Value("0221 12345"), Value(""), Value(""), Value("")}, -2, 120},
        {"RegOpenKeyExA", {Value(2147483650.0), Value("Software"), Value(0), Value(1), Value(0)}, 2, 2},
        {"RegQueryValueExA", {Value(0), Value("x"), Value(0), Value(0), Value(""), Value(0)}, 2, 2},
        {"RegCloseKey", {Value(0)}, 6, 120},
    };
    for (auto& c : cases) {
        // Cleared for each case so that the count below belongs to one call. GetLastError runs
        // before that count, so it must not log anything itself.
        log_.clear();
        Value r = call(c.name, c.args);
        ASSERT_TRUE(r.isNumeric()) << c.name;
        EXPECT_EQ(r.asNum(), c.result) << c.name;
        EXPECT_EQ(call("GetLastError").asNum(), c.lastError) << c.name;
        ASSERT_EQ(log_.size(), 1u) << c.name;
        EXPECT_NE(log_[0].find(c.name), std::string::npos);
    }
}

TEST_F(WinApi, WorkstationNameAndTempPath)
{
    std::string host = xb::os::hostName();
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(call("NetName").asStr(), host);
    EXPECT_EQ(call("QueryRegistry", {Value(2147483650.0),
                                     Value("System\\CurrentControlSet\\Control\\ComputerName\\ComputerName"),
                                     Value("ComputerName")})
                  .asStr(),
              host);
    EXPECT_EQ(call("QueryRegistry", {Value(2147483650.0), Value("Software\\Oxa"), Value("Pfad")}).asStr(), "");

    // The buffer size comes first and the buffer second. On success the 261 blanks are replaced by
    // the path without padding, and the result is its length.
    std::vector<Value> args = {Value(261), Value(std::string(261, ' '))};
    Value n = xb::callFunction("GetTempPathA", xb::Args(args));
    EXPECT_EQ(args[1].asStr(), xb::os::tempPath());
    EXPECT_EQ(n.asNum(), double(xb::os::tempPath().size()));
    // A buffer that is too small stays untouched, and the result is the size needed, one more than
    // the path length. For a path of 5 characters the two calls would give 5 and 6.
    std::vector<Value> small = {Value(2), Value("ab")};
    EXPECT_EQ(xb::callFunction("GetTempPathA", xb::Args(small)).asNum(), double(xb::os::tempPath().size() + 1));
    EXPECT_EQ(small[1].asStr(), "ab");

    // Here the order is reversed, buffer then size, and the size argument is overwritten with the
    // length of the name.
    std::vector<Value> nameArgs = {Value(std::string(64, ' ')), Value(64)};
    EXPECT_EQ(xb::callFunction("GetComputerNamew", xb::Args(nameArgs)).asNum(), 1);
    EXPECT_EQ(nameArgs[0].asStr(), host);
    EXPECT_EQ(nameArgs[1].asNum(), double(host.size()));
}

TEST_F(WinApi, ShellStartersOpenOnlyCheckedTargets)
{
    std::string doc = (dir_ / "Preisliste.pdf").string();
    std::string folder = (dir_ / "Belege").string();
    struct Case {
        const char* function;
        std::string argument;
        std::string handed;  // "" when nothing may start
    } cases[] = {
        {"ZemStartBrowser", "", ""},
        {"ZemStartBrowser", "   ", ""},
        {"ZemStartBrowser", "  https://www.verlag.de/suche?q=Köln  ", "https://www.verlag.de/suche?q=Köln\n"},
        {"ZemStartBrowser", "www.verlag.de", "http://www.verlag.de\n"},
        {"ZemStartBrowser", doc, doc + "\n"},
        {"ZemStartBrowser", "C:\\Windows\\System32\\calc.exe", ""},
        {"ZemStartBrowser", "/bin/sh", ""},
        {"ZemStartExplorer", folder, folder + "\n"},
        {"ZemStartExplorer", doc, ""},
        {"ZemStartExplorer", "", ""},
        {"ZemStartEmailClient", "info@verlag.de   ", "mailto:info@verlag.de\n"},
        {"ZemStartEmailClient", "", "mailto:\n"},
        {"ZemStartEmailClient", "info@verlag.de & del *.*", ""},
        {"ZemStartEmailClient", "\" /C calc", ""},
    };
    for (const auto& c : cases) {
        log_.clear();
        // The result is nil whether or not something started; the outcome shows only in the
        // script's file and in the log.
        EXPECT_TRUE(call(c.function, {Value(c.argument)}).isNil());
        EXPECT_EQ(opened(), c.handed) << c.function << "('" << c.argument << "')";
        // A refused target leaves one log line, while an empty or all-blank argument is not held
        // to that.
        bool blank = c.argument.find_first_not_of(' ') == std::string::npos;
        if (c.handed.empty() && !blank) {
            EXPECT_EQ(log_.size(), 1u) << c.function << "('" << c.argument << "')";
        }
    }
    // Not a text: nothing starts.
    EXPECT_TRUE(call("ZemStartBrowser", {Value(42)}).isNil());
    EXPECT_EQ(opened(), "");
}

TEST_F(WinApi, CopyFileKeepsAnExistingTarget)
{
    std::string src = (dir_ / "Preisliste.pdf").string();
    std::string dst = (dir_ / "Belege" / "Preisliste.pdf").string();
    EXPECT_TRUE(call("CopyFile", {Value(src), Value(dst)}).asBool());
    // Different content makes an overwrite visible: a second copy that went through would bring
    // back "%PDF".
    std::ofstream(dst) << "geändert";
    EXPECT_FALSE(call("CopyFile", {Value(src), Value(dst)}).asBool());
    std::ifstream in(dst);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "geändert");
    EXPECT_FALSE(call("CopyFile", {Value((dir_ / "fehlt.pdf").string()), Value(dst + "2")}).asBool());
    EXPECT_FALSE(call("CopyFile", {Value(), Value(dst + "3")}).asBool());
    EXPECT_FALSE(fsys::exists(dst + "2"));
}

TEST_F(WinApi, WindowByTitleIsFoundAndRaised)
{
    std::vector<std::string> raised;
    // Plays the window system with a single window. The result says whether the title exists, and
    // raise tells a mere lookup from a request to bring it forward.
    xb::os::setWindowHandler([&](const std::string& title, bool raise) {
        if (title != "Oxa 2.9 - Mandant 1")
            return false;
        if (raise)
            raised.push_back(title);
        return true;
    });
    Value h = call("FindWindowA", {Value(0), Value("Oxa 2.9 - Mandant 1")});
    ASSERT_TRUE(h.isNumeric());
    EXPECT_NE(h.asNum(), 0);
    // Looking up the same title again must give the same handle, whether the first argument is 0
    // or nil.
    EXPECT_EQ(call("FindWindowA", {Value(), Value("Oxa 2.9 - Mandant 1")}).asNum(), h.asNum());
    EXPECT_EQ(call("FindWindowA", {Value(0), Value("Fremdes Fenster")}).asNum(), 0);
    // Each of the three calls has to get from the handle back to the title and raise the window,
    // UpdateWindow included, hence three entries in raised.
    EXPECT_EQ(call("SetForegroundWindow", {h}).asNum(), 1);
    EXPECT_EQ(call("BringWindowToTop", {h}).asNum(), 1);
    EXPECT_EQ(call("UpdateWindow", {h}).asNum(), 1);
    EXPECT_EQ(raised.size(), 3u);
    // A handle that FindWindowA never gave out is answered with 0 and last error 6.
    EXPECT_EQ(call("SetForegroundWindow", {Value(12345)}).asNum(), 0);
    EXPECT_EQ(call("GetLastError").asNum(), 6);
}

TEST_F(WinApi, WinCharGivesWhatCodePage1252Shows)
{
    // WinChar works on UTF-8 text, so a code page 850 byte is converted first: 129 becomes "ü",
    // which must then encode to 252 in code page 1252.
    auto from850 = [](unsigned char b) { return xb::toUtf8(std::string(1, char(b)), xb::CodePage::CP850); };
    struct Case {
        unsigned char cp850;
        const char* expect;  // UTF-8
        int cp1252;          // the byte the result has in 1252
    } cases[] = {
        {129, "ü", 252}, {132, "ä", 228}, {148, "ö", 246}, {142, "Ä", 196}, {153, "Ö", 214},
        {154, "Ü", 220}, {225, "ß", 223}, {245, "§", 167}, {248, "°", 176}, {156, "£", 163},
        {196, "-", '-'},   // ─
        {205, "-", '-'},   // ═
        {179, "|", '|'},   // │
        {186, "|", '|'},   // ║
        {218, "+", '+'},   // ┌
        {206, "+", '+'},   // ╬
        {176, "?", '?'},   // ░ has no counterpart
        {219, "?", '?'},   // █
    };
    for (const auto& c : cases) {
        std::string w = zem::WinChar(Value(from850(c.cp850)));
        EXPECT_EQ(w, c.expect) << int(c.cp850);
        EXPECT_EQ(xb::fromUtf8(w, xb::CodePage::CP1252), std::string(1, char(c.cp1252))) << int(c.cp850);
    }
    // Every character of code page 850 comes out as one character that 1252 has.
    for (int b = 0; b < 256; ++b) {
        // Starts at byte 0, so a zero character must survive as a character and not end the text.
        // lost counts characters without a place in 1252.
        std::string w = zem::WinChar(Value(from850((unsigned char)b)));
        size_t lost = 0;
        std::string bytes = xb::fromUtf8(w, xb::CodePage::CP1252, &lost);
        EXPECT_EQ(lost, 0u) << b;
        EXPECT_EQ(bytes.size(), 1u) << b;
    }
    EXPECT_EQ(call("WinChar", {Value()}).asStr(), "");
    EXPECT_EQ(call("WinChar", {Value("Grüße, Straße 5")}).asStr(), "Grüße, Straße 5");

    // With ZEMAnsi set the text comes back unchanged, even characters that 1252 does not have.
    zem::ZemDef().set(zem::ZD::ZEMAnsi, Value(true));
    EXPECT_EQ(zem::WinChar(Value("─░")), "─░");
    zem::ZemDef().set(zem::ZD::ZEMAnsi, Value(false));
}

}  // namespace
