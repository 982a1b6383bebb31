/*
 * Checks how link texts are sorted into web, mail, document and folder targets, what the desktop
 * opener receives, and how RUNSHELL starts programs. The fixture fills a temporary directory with
 * sample files and installs a small script as the opener. Tests hand a classified link to
 * desktopOpen, or a command line to RUNSHELL, and then read the script's record to see the exact
 * arguments. Opener and log sink are shared by the whole process, so the fixture puts both back
 * after each test.
 */
#include "platform/macro/registry.h"
#include "platform/os/desktop.h"
#include "platform/os/os.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fsys = std::filesystem;
using xb::os::LinkKind;

namespace {

class DesktopLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The names mix upper and lower case so that the tables can ask for "belege" or
        // "rechnung.pdf" and expect the stored spelling back.
        fsys::create_directories(dir_ / "Belege");
        std::ofstream(dir_ / "Rechnung.PDF") << "%PDF";
        std::ofstream(dir_ / "Mein Brief.odt") << "x";
        // This script, made executable below, and the desktop starter exist but can run commands,
        // so the classification table expects both to be refused.
        std::ofstream(dir_ / "start.sh") << "#!/bin/sh\n";
        ::chmod((dir_ / "start.sh").c_str(), 0755);
        std::ofstream(dir_ / "Starter.desktop") << "[Desktop Entry]\nExec=sh\n";
        // The recorder stands in for xdg-open: it writes its argument count and arguments.
        std::ofstream(dir_ / "recorder") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << (dir_ / "args").string()
                                         << "\"\n";
        ::chmod((dir_ / "recorder").c_str(), 0755);
        xb::os::setDesktopOpener((dir_ / "recorder").string());
        // Some tests provoke failures on purpose; the empty sink keeps their log lines out of the
        // test output.
        xb::os::setLogSink([](const std::string&) {});
    }
    void TearDown() override
    {
        // The recorder disappears with the temporary directory, so a later test must not find it
        // still installed.
        xb::os::setDesktopOpener("xdg-open");
        xb::os::setLogSink(nullptr);
    }
    // Gives the argument count and then one argument per line, e.g. "1\nx\n". Without a record the
    // result is empty, which the test that does not wait uses for polling.
    std::string recorded()
    {
        std::ifstream in(dir_ / "args");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string p(const char* name) const { return (dir_ / name).string(); }
    // Must stay declared before dir_, which is initialised from it; members are built in the order
    // of declaration.
    oxa::test::TempDir tmp_{"oxa-desktop"};
    fsys::path dir_ = tmp_.path();
};

TEST_F(DesktopLinks, ClassificationTable)
{
    struct Case {
        std::string text;
        LinkKind kind;
        std::string target;  // empty: not checked
    } cases[] = {
        {"https://www.verlag.de/katalog?x=1&y=2", LinkKind::Web, "https://www.verlag.de/katalog?x=1&y=2"},
        {"  HTTP://verlag.de  ", LinkKind::Web, "HTTP://verlag.de"},
        {"www.verlag.de/shop", LinkKind::Web, "http://www.verlag.de/shop"},
        {"http://", LinkKind::Invalid, ""},
        {"http:///etc/passwd", LinkKind::Invalid, ""},
        {"https://verlag.de/a b", LinkKind::Invalid, ""},
        {"www.", LinkKind::Invalid, ""},
        {"javascript:alert(1)", LinkKind::Invalid, ""},
        {"file:///etc/passwd", LinkKind::Invalid, ""},
        {"ftp://verlag.de", LinkKind::Invalid, ""},
        {"mailto:info@verlag.de", LinkKind::Mail, "mailto:info@verlag.de"},
        {"hans.mueller@verlag.de", LinkKind::Mail, "mailto:hans.mueller@verlag.de"},
        {"a@b@c.de", LinkKind::Invalid, ""},
        {"hans mueller@verlag.de", LinkKind::Invalid, ""},
        {"x@verlag..de", LinkKind::Invalid, ""},
        {"", LinkKind::Invalid, ""},
        {"https://verlag.de\n/x", LinkKind::Invalid, ""},
        {"/bin/sh", LinkKind::Invalid, ""},
        {"-rf", LinkKind::Invalid, ""},
        {p("start.sh"), LinkKind::Invalid, ""},
        {p("Starter.desktop"), LinkKind::Invalid, ""},
        {p("fehlt.pdf"), LinkKind::Invalid, ""},
        {p("Rechnung.PDF"), LinkKind::Document, p("Rechnung.PDF")},
        {p("rechnung.pdf"), LinkKind::Document, p("Rechnung.PDF")},
        {dir_.string() + "\\belege", LinkKind::Folder, p("Belege")},
    };
    for (const auto& c : cases) {
        auto link = xb::os::classifyLink(c.text);
        EXPECT_EQ(link.kind, c.kind) << "'" << c.text << "' " << link.reason;
        if (!c.target.empty()) {
            EXPECT_EQ(link.target, c.target) << c.text;
        }
        // A refusal must always come with a reason text.
        if (c.kind == LinkKind::Invalid) {
            EXPECT_FALSE(link.reason.empty()) << c.text;
        }
    }
}

TEST_F(DesktopLinks, RelativeDocumentIsTakenFromTheCurrentDirectory)
{
    // The current directory belongs to the whole process, so it is changed just around the call
    // and restored before anything is checked.
    auto old = fsys::current_path();
    fsys::current_path(dir_);
    auto link = xb::os::classifyLink("Belege\\..\\Rechnung.PDF");
    fsys::current_path(old);
    EXPECT_EQ(link.kind, LinkKind::Document);
    // A leading '/' shows that the relative name was made absolute, so the target still holds
    // after the directory changes back.
    EXPECT_EQ(link.target.front(), '/');
}

TEST_F(DesktopLinks, MailAddresses)
{
    // Unlike classifyLink, mailtoLink accepts an empty text and gives a bare "mailto:". Parameter
    // names are compared whole and ignoring case: "Subject" stays as written, "subjects" is
    // dropped, and "body" without a value is kept. Percent escapes pass through undecoded.
    struct Case {
        const char* text;
        LinkKind kind;
        const char* target;
    } cases[] = {
        {"info@verlag.de   ", LinkKind::Mail, "mailto:info@verlag.de"},
        {"", LinkKind::Mail, "mailto:"},
        {"MAILTO:info@verlag.de?subject=Hallo", LinkKind::Mail, "mailto:info@verlag.de?subject=Hallo"},
        {"info@verlag.de & calc", LinkKind::Invalid, ""},
        {"info@verlag.de?subject=a b", LinkKind::Invalid, ""},
        {"<info@verlag.de>", LinkKind::Invalid, ""},
        {"info@müller.de", LinkKind::Mail, "mailto:info@müller.de"},
        // Only subject and body go along: no attachment, no further recipients.
        {"mailto:a@b.de?attach=/etc/passwd&Subject=Rechnung&cc=x@y.de&BODY=Hallo%20Welt&bcc=z@y.de&to=w@y.de",
         LinkKind::Mail, "mailto:a@b.de?Subject=Rechnung&BODY=Hallo%20Welt"},
        {"a@b.de?attachment=%2Fetc%2Fshadow", LinkKind::Mail, "mailto:a@b.de"},
        {"a@b.de?subjects=x&body", LinkKind::Mail, "mailto:a@b.de?body"},
    };
    for (const auto& c : cases) {
        auto link = xb::os::mailtoLink(c.text);
        EXPECT_EQ(link.kind, c.kind) << c.text;
        // The target is compared for refused texts too, so an invalid link must leave it empty.
        EXPECT_EQ(link.target, c.target) << c.text;
    }
}

TEST_F(DesktopLinks, HandlerGetsTheTargetAsOneArgument)
{
    // Shell syntax in the text stays text: one argument, nothing run.
    auto web = xb::os::classifyLink("https://verlag.de/?q=$(touch${IFS}pwned);echo`id`");
    ASSERT_EQ(web.kind, LinkKind::Web);
    // The record is read right after this call, so the recorder must have finished by the time it
    // returns.
    EXPECT_TRUE(xb::os::desktopOpen(web, true));
    EXPECT_EQ(recorded(), "1\nhttps://verlag.de/?q=$(touch${IFS}pwned);echo`id`\n");
    // The relative name looks in the current directory, where a shell running the text would have
    // created the file.
    EXPECT_FALSE(fsys::exists("pwned"));

    EXPECT_TRUE(xb::os::desktopOpen(xb::os::classifyLink(p("Mein Brief.odt")), true));
    // The blank in the file name must not split it: the count is 1, not 2.
    EXPECT_EQ(recorded(), "1\n" + p("Mein Brief.odt") + "\n");

    // With the old record removed, a missing file afterwards proves that the opener was not
    // started.
    fsys::remove(dir_ / "args");
    EXPECT_FALSE(xb::os::desktopOpen(xb::os::classifyLink(p("start.sh")), true));
    EXPECT_FALSE(fsys::exists(dir_ / "args"));

    xb::os::setDesktopOpener(p("kein-programm"));
    EXPECT_FALSE(xb::os::desktopOpen(web, true));
}

// RUNSHELL: the program gets the words of the command line as its arguments, no shell in between.
TEST_F(DesktopLinks, RunShellStartsOneArgumentVectorWithoutAShell)
{
    xb::os::registerOsFunctions();
    // The arguments are the command line, then the program, then an optional true for not waiting.
    auto call = [](std::vector<xb::Value> args) { return xb::callFunction("RUNSHELL", xb::Args(args)).asNum(); };
    // Words split at blanks, quotes group; shell syntax stays text.
    EXPECT_EQ(call({"-a \"zwei Worte\" $(touch${IFS}pwned);id", p("recorder")}), 0);
    // The quoted pair counts as one word, which makes three arguments in all.
    EXPECT_EQ(recorded(), "3\n-a\nzwei Worte\n$(touch${IFS}pwned);id\n");
    EXPECT_FALSE(fsys::exists("pwned"));
    // The quotes keep "exit 3" together as the one command text that sh expects after -c.
    EXPECT_EQ(call({"-c \"exit 3\"", "sh"}), 3) << "the program's exit status";

    // The command interpreter's "/C START MAILTO:" opens the mail program with the address.
    EXPECT_EQ(call({"/C START MAILTO:info@verlag.de"}), 0);
    // No program is named here; the address goes to the installed opener, with the scheme in lower
    // case.
    EXPECT_EQ(recorded(), "1\nmailto:info@verlag.de\n");

    // Without waiting: 0 once it started.
    fsys::remove(dir_ / "args");
    EXPECT_EQ(call({"x", p("recorder"), true}), 0);
    // The call may return before the script has written, so this looks up to 200 times at 10 ms,
    // about 2 seconds in all.
    for (int i = 0; i < 200 && recorded().empty(); ++i)
        ::usleep(10000);
    EXPECT_EQ(recorded(), "1\nx\n");

    // -1 stands for a program that could not be started and for an empty command line, and cannot
    // be confused with an exit status, which is never negative.
    EXPECT_EQ(call({"x", p("kein-programm")}), -1);
    EXPECT_EQ(call({""}), -1);
}

}  // namespace
