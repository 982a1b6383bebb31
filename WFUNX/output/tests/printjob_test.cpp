/*
 * Tests the print-job routines that surround a report print: the temporary path, the directory for
 * printer defaults, closing a job, and opening a print with the focus handed back afterwards. Most
 * calls go in by function name or as a stored code block, the way stored texts reach these
 * routines, and the results are read back from a small stand-alone definition object, a memory
 * variable or the list of message boxes. The focus tests add four real windows to the job fixture
 * and wait for the window system. The last test runs a complete list print to PDF and reads the
 * text of the file.
 */
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/tests/outputfixture.h"
#include "platform/report/job.h"
#include "platform/report/project.h"
#include "platform/report/tests/pdftext.h"
#include "platform/value/object.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <thread>
#include <map>

namespace outputtest {
namespace {

using xb::Value;
namespace rp = xb::report;
namespace xbp = xb::xbp;

// An output definition reduced to the members the print-job routines read and write.
class TestOutputDef : public xb::Object {
public:
    // The keys are in upper case because both accessors convert the asked name before looking it
    // up.
    std::map<std::string, Value> members{{"JOB", Value()}, {"JOBTEMPPATH", Value("")}};
    std::string className() const override { return "ZemOutputDef"; }
    bool getMember(std::string_view name, Value& out) override
    {
        auto it = members.find(xb::upperUtf8(name));
        // A name that is not in the map is refused and not created, in reading as in writing, so a
        // routine cannot add a member by a misspelt name unnoticed.
        if (it == members.end())
            return false;
        out = it->second;
        return true;
    }
    bool setMember(std::string_view name, const Value& v) override
    {
        auto it = members.find(xb::upperUtf8(name));
        if (it == members.end())
            return false;
        it->second = v;
        return true;
    }
};

class PrintJobTest : public OutputTest {
protected:
    std::shared_ptr<TestOutputDef> outputDef()
    {
        // Carries the fixture's open job; the path member starts empty, so a value found there
        // later comes from the routine under test.
        auto d = std::make_shared<TestOutputDef>();
        d->members["JOB"] = Value(job);
        return d;
    }
};

TEST_F(PrintJobTest, TemporaryPathEndsInASeparator)
{
    std::string t = xb::callFunction("PRnGetTempPath", {}).toStr();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), '/');
    // The path must not carry a zero byte within its length, which would cut it short for anything
    // that reads it as a C string.
    EXPECT_EQ(t.find('\0'), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(t));
}

// The directory is made of user and client below SYSTEM/USER. Names that are empty, climb upwards
// or hold a separator, and a directory that cannot be made, all lead to the temporary path
// instead.
TEST_F(PrintJobTest, PrinterDefaultsDirectory)
{
    const std::string temp = zem::PRnGetTempPath();
    const std::string userDir = (base / "SYSTEM/USER").string();
    struct Case {
        const char* name;
        const char* user;
        const char* client;
        bool blockClientDir;  // a file where the client's directory belongs: the layer refuses it
        std::string expected;
    } cases[] = {
        {"fresh tree", "MEIER", "M0001", false, userDir + "/MEIER/M0001"},
        {"second client", "MEIER", "M0002", false, userDir + "/MEIER/M0002"},
        {"layer refuses", "SCHULZ", "M0001", true, temp},
        {"climbing user", "..", "M0001", false, temp},
        {"user with separator", "a/b", "M0001", false, temp},
        {"user with backslash", "a\\b", "M0001", false, temp},
        {"empty user", "  ", "M0001", false, temp},
        {"climbing client", "MEIER", "..", false, temp},
    };
    for (const auto& c : cases) {
        zem::ZemDef().set(zem::ZD::User, Value(c.user));
        zem::ZemDef().set(zem::ZD::MAndNr, Value(c.client));
        // A file with the client's name inside the user's directory makes creating that directory
        // fail.
        if (c.blockClientDir) {
            std::filesystem::create_directories(userDir + "/" + c.user);
            std::ofstream(userDir + "/" + c.user + "/" + c.client) << "kein Verzeichnis";
        }
        auto def = outputDef();
        Value r = callWith("PRnSetTempPath", {Value(xb::ObjectRef(def))});
        // The return value is 0 for the fallback too; only the path tells the two outcomes apart.
        EXPECT_EQ(r.toNum(), 0) << c.name;
        EXPECT_EQ(def->members["JOBTEMPPATH"].toStr(), c.expected) << c.name;
        if (c.expected != temp) {
            EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.name;
        }
    }
    // Nothing was made outside the user directories.
    std::vector<std::string> made;
    for (const auto& e : std::filesystem::recursive_directory_iterator(base / "SYSTEM/USER"))
        made.push_back(std::filesystem::relative(e.path(), base / "SYSTEM/USER").string());
    // Directory iteration has no fixed order, so the names are sorted before comparing.
    // SCHULZ/M0001 in the list is the blocking file made above, not a directory.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"MEIER", "MEIER/M0001", "MEIER/M0002", "SCHULZ", "SCHULZ/M0001"}));
}

TEST_F(PrintJobTest, CloseWithAndWithoutAJob)
{
    int other = rp::jobOpen(0);
    evalWith(block("{|j| PrLLClose(j)}"), {Value(double(other))});
    // The closed job is no longer known, so setting an option on it gives the bad-job error.
    EXPECT_EQ(rp::setOption(other, 1, 1), rp::kErrBadJob);
    EXPECT_TRUE(boxes.empty());

    // Without a job the call brings up message 150 and closes nothing.
    xb::evalBlock(block("{|| PrLLClose()}"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, 150);
    EXPECT_EQ(rp::setOption(int(job), 1, 1), 0);  // the fixture's job is still open
}

// Four created windows: the form choice, its parent, the main dialog and one that takes the focus
// away. The main dialog is published in the global definition, where the routine finds it when no
// parent is given.
class PrintOpenTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        ASSERT_TRUE(xbp::ensureGuiApplication());
        for (auto* w : {&choice, &parent, &root, &elsewhere}) {
            *w = std::make_shared<xbp::XbpDialog>();
            (*w)->configure(xbp::appDesktop(), nullptr, {10, 10}, {300, 200}, {}, false);
            ASSERT_TRUE((*w)->create());
        }
        zem::ZemDef().set(zem::ZD::ZemMainDialog, Value(xb::ObjectRef(root)));
    }
    void TearDown() override
    {
        // The global reference is cleared before the windows are destroyed, so it does not point
        // to a destroyed one.
        zem::ZemDef().set(zem::ZD::ZemMainDialog, Value());
        for (auto* w : {&choice, &parent, &root, &elsewhere})
            (*w)->destroy();
        OutputTest::TearDown();
    }
    // The window system activates a window asynchronously.
    static bool focusArrives(const xbp::XbpPart& part)
    {
        // Waits up to 200 times 10 milliseconds, about two seconds, and stops as soon as the focus
        // is there.
        for (int i = 0; i < 200 && !part.hasInputFocus(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return part.hasInputFocus();
    }
    std::shared_ptr<xbp::XbpDialog> choice, parent, root, elsewhere;
};

TEST_F(PrintOpenTest, RunsThePrintBlockAndGivesTheFocusBack)
{
    // The block stores its arguments as an array in a memory variable, from which the test can
    // read what it was called with.
    Value printBlock = block("{|p, d, f, t, w, o| OutTestArgs := {p, d, f, t, w, o}}");
    xb::memvarAssign("OutTestArgs", Value());
    struct Case {
        const char* name;
        Value direct;
        bool withParent;
        xbp::PartRef focused;
    } cases[] = {
        {"from the form choice", Value(), true, choice},
        {"direct print false", Value(false), true, choice},
        {"direct print to the parent", Value(true), true, parent},
        {"direct print without a parent", Value(true), false, root},
    };
    for (const auto& c : cases) {
        // Another window (the print run's) had the focus, and the three are hidden.
        for (auto* w : {&choice, &parent, &root})
            (*w)->hide();
        elsewhere->show();
        xbp::setAppFocus(elsewhere);
        // The focus must really have left first; otherwise the check after the call could pass on
        // a focus left over from the case before.
        ASSERT_TRUE(focusArrives(*elsewhere)) << c.name;
        // In this order: table, designer flag, file, print block, title, form-choice window,
        // parent and direct-print flag. The designer flag and, in one case, the parent and the
        // direct flag are left empty.
        std::vector<Value> args{Value("LAGER"),        Value(),
                                Value("000123.lst"),   printBlock,
                                Value("Lagerliste"),   Value(xb::ObjectRef(choice)),
                                c.withParent ? Value(xb::ObjectRef(parent)) : Value(), c.direct};
        xb::callFunction("Prprintopen", xb::Args(args));
        Value got;
        ASSERT_TRUE(xb::memvarGet("OutTestArgs", got)) << c.name;
        ASSERT_TRUE(got.isArray()) << c.name;
        EXPECT_EQ(got[0].toStr(), "LAGER") << c.name;
        EXPECT_TRUE(got[1].isLogical() && !got[1].asBool()) << c.name;  // a missing designer flag is false
        EXPECT_EQ(got[2].toStr(), "000123.lst") << c.name;
        EXPECT_EQ(got[3].toStr(), "Lagerliste") << c.name;
        EXPECT_EQ(got[4].asObject(), choice) << c.name;
        EXPECT_TRUE(c.focused->isVisible()) << c.name;
        EXPECT_TRUE(focusArrives(*c.focused)) << c.name;
        for (auto* w : {&choice, &parent, &root, &elsewhere})
            if (*w != c.focused) {
                // The focus belongs to the expected window alone, and the window of the print run
                // has lost it.
                EXPECT_FALSE((*w)->hasInputFocus()) << c.name;
            }
    }
}

// A list of two rows printed to a PDF by a stored text through the wrappers alone.
TEST_F(OutputTest, StoredTextPrintsAListToPdf)
{
    ASSERT_TRUE(xbp::ensureGuiApplication());
    rp::Project p;
    p.kind = rp::ProjectKind::List;
    // The braces refer to the fields by name, so they must match the names defined in the block
    // below.
    p.table.columns = {{"Name", "{Name}", 60, rp::Align::Left}, {"Betrag", "{Betrag}", 30, rp::Align::Right}};
    std::string project = (base / "LISTE.LST").string();
    std::string error;
    ASSERT_TRUE(rp::saveProject(p, project, error)) << error;
    std::filesystem::create_directories(base / "export");

    // Only the file and the directory are passed; j and r serve as local variables of the block.
    // The fields are defined before the print starts, and their empty values settle text and
    // number. r adds up the codes of the start, both rows and the two end calls, so 0 stands for
    // success in all of them.
    Value r = evalWith(
        block("{|cFile, cDir, j, r| j := LlJobOpen(0), LlDefineFieldStart(j), LlDefineVariableStart(j), "
              "DefLLField(j, 'Name', ''), DefLLField(j, 'Betrag', 0), "
              "r := LlPrintStart(j, 2, cFile, 2048), "
              "LlPrintSetOptionString(j, 2, 'PDF'), "
              "LlXSetParameter(j, 1, '', 'Export.Path', cDir), "
              "LlXSetParameter(j, 1, '', 'Export.File', 'liste.pdf'), "
              "LlXSetParameter(j, 1, '', 'Export.Quiet', '1'), "
              "LlPrint(j), "
              "DefLLField(j, 'Name', 'Müller GmbH'), DefLLField(j, 'Betrag', 1234.5), r += LlPrintFields(j), "
              "DefLLField(j, 'Name', 'Schmidt & Söhne'), DefLLField(j, 'Betrag', 99), r += LlPrintFields(j), "
              "r += LlPrintFieldsEnd(j), r += LlPrintEnd(j, 0), PrLLClose(j), r}"),
        {Value(project), Value((base / "export").string())});
    EXPECT_EQ(r.toNum(), 0);
    std::string pdf = (base / "export/liste.pdf").string();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    auto pages = rp::test::pdfPages(pdf);
    // Checked before the page is read, since the lines below index the first one.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("Müller GmbH"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("Schmidt & Söhne"), std::string::npos) << pages[0];
    // The number appears with a decimal comma and without a thousands separator; the search
    // accepts further decimals after the 5.
    EXPECT_NE(pages[0].find("1234,5"), std::string::npos) << pages[0];
}

}  // namespace
}  // namespace outputtest
