// The form choice over a form table of the installation: which user prints at once with which form, when
// the list "Formularauswahl" shows, the key of a print, a second choice, and the numbering of new forms.
#include "WFUNX/mask/tests/maskfixture.h"
#include "WFUNX/output/tests/printwindows.h"
#include "WFUNX/shell/tests/userdata_fixture.h"

#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/radiogroup.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/outputfunctions.h"
#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/controls.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QTest>

namespace masktest {
namespace {

using zem::XbpZemBrowse;
using zem::ZM;
namespace xbp = xb::xbp;

// One call of the print block.
struct Printed {
    std::string profile;
    bool designer = false;
    std::string file, title;
    bool windowOpen = false;  // the choice was registered as "200" while the block ran
    std::string formAtCursor;
};

// Fixture with a small form table, a number counter and a print block that only records its call.
// Each test starts as the clerk MEIER with no choice open. The tests compare three traces: the
// calls in printed, the count in ends and the message numbers in shown.
class FormChoice : public MaskFixture {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        return {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "USERDEF.txt", "DATAREF.txt",
                "TBPROFIL.txt", "PLFORMAT.txt", "MVALUES.txt", "MENU.txt"};
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerMaskRegistryFunctions();
        zem::registerBrowseToolFunctions();
        zem::registerOutputFunctions();
        // Masks and browses are registered outside the fixture object, so both registries are
        // emptied before a test and again after it. A "200" left over from an earlier test would
        // look like an open choice.
        zem::MskResetRegistry();
        XbpZemBrowse::resetRegistry();
        zem::ZemDef().set(zem::ZD::ZemTEstWindow, Value(true));
        zem::ZemDef().setFs(zem::fs::PixelsPerChar, Value(6.5));
        zem::ZemDef().setFs(zem::fs::LabelHeight, Value(20));
        zem::ZemDef().setFs(zem::fs::LabelColumn, Value(10));
        outputtest::emptyFormTable(formTable());
        // The order of the rows matters: 00000002 is the first form of TWO, which a direct print
        // takes, and a later test reads the table's second record by position. ZWEI is a separate
        // profile that must not show up among the forms of TWO.
        dicttest::fill(formTable(), {form("ONE", "00000001", "Rechnung"), form("TWO", "00000002", "Liste A"),
                                     form("TWO", "00000003", "Liste B"), form("524_LST_", "00000004", "Auftragsliste"),
                                     form("ZWEI", "00000009", "Fremder Mandant")});
        ASSERT_TRUE(zem::NeUse(Value("MVALUES"), Value("MVALUES")));
        if (dbe::LastRec() == 0) {
            ASSERT_TRUE(dbe::DbAppend());
        }
        dbe::DbGoTop();
        // The record is locked for the write and released after the commit, because numbering a
        // form takes its own lock on it. The value 11 makes 00000012 the first number given out.
        ASSERT_TRUE(dbe::DbRLock());
        dbe::FieldPut("FORMULARE", Value(11));
        dbe::DbCommit();
        dbe::DbUnlock();
        zem::ZemDef().set(zem::ZD::ValAlias, Value("MVALUES"));
        user("MEIER", false, false);
    }
    // The choice goes first, through its own close, while the registries still know it. Browses
    // that are left are destroyed next, then the registries are emptied and the counter table is
    // released. The base fixture comes last.
    void TearDown() override
    {
        closeChoice();
        for (const Value& b : XbpZemBrowse::GetTbArr())
            if (auto br = XbpZemBrowse::of(b))
                br->Destroy();
        XbpZemBrowse::resetRegistry();
        zem::MskResetRegistry();
        zem::NeUse(Value(), Value("MVALUES"));
        MaskFixture::TearDown();
    }

    static std::string formTable() { return dicttest::path("PLFORMAT", "S"); }
    static std::map<std::string, Value> form(const char* profile, const char* file, const char* title)
    {
        return {{"PROFIL", Value(profile)}, {"PRODATEI", Value(file)}, {"BEZEICH", Value(title)}, {"ART", Value("L")}};
    }
    static void user(const char* name, bool admin, bool direct)
    {
        zem::ZemDef().set(zem::ZD::User, Value(name));
        zem::ZemDef().set(zem::ZD::IsAdmin, Value(admin));
        zem::ZemDef().set(zem::ZD::Direktdruck, Value(direct));
    }
    // GetPointer gives 0 for a name that is not registered. This tells registration, not
    // visibility: during a direct print the choice is registered but stays hidden.
    static bool choiceOpen() { return zem::ZemMasken::GetPointer(Value("200")) != 0; }
    static std::shared_ptr<zem::XbpZemDialog> choiceWindow()
    {
        return zem::XbpZemDialog::of(zem::MskGet(Value("200")));
    }
    // Lets the windows handle what is pending, as the program's event loop does.
    static void pump()
    {
        // Each round serves Qt's queue and then the queue of the xbp layer. Handling an event can
        // post another one, so a single round could leave work behind; the fixed count keeps the
        // loop finite.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            xbp::dispatchPendingEvents();
        }
    }
    static void closeChoice()
    {
        // Goes through the close slot rather than destroying the window, since the end block and
        // the closing of the form table hang on it. With no choice open it only drains, so
        // TearDown can call it after a test that has already closed its window.
        if (auto w = choiceWindow())
            w->callSlot("close", Value(), Value());
        drain();
    }
    // A print block that records its arguments.
    Value printBlock()
    {
        // The block keeps a pointer to the fixture, so it must not be called after the test object
        // is gone. Its arguments, counted from 0, are the profile key, the designer flag, the
        // file, the title and the window of the choice.
        return Value(xb::makeBlock([this](xb::Args a) {
            Printed p;
            p.profile = xb::arg(a, 0).toStr();
            p.designer = xb::arg(a, 1).toBool();
            p.file = xb::arg(a, 2).toStr();
            p.title = xb::arg(a, 3).toStr();
            p.windowOpen = choiceOpen() && xb::arg(a, 4).identical(zem::MskGet(Value("200")));
            if (auto w = choiceWindow()) {
                // The entry at index 2 of the cargo names the alias of the form table. The table
                // is selected just for this scope, so the code that called the block gets its own
                // work area back.
                const Value cargo = w->cargo;
                zem::InAlias in(cargo[2].toStr());
                p.formAtCursor = xb::trimBlanks(dbe::FieldGet("PRODATEI").toStr());
            }
            printed.push_back(p);
            if (during)
                during();
            return Value();
        }));
    }
    Value endBlock()
    {
        return Value(xb::makeBlock([this](xb::Args) {
            ++ends;
            return Value();
        }));
    }
    void choose(const char* profile, const Value& flag = Value())
    {
        // The last argument is the caller's wish for a direct print; when it is empty, the user's
        // setting decides.
        zem::PrChooseFormular(Value(profile), printBlock(), Value(), endBlock(), flag);
        drain();
    }

    std::vector<Printed> printed;
    std::function<void()> during;
    int ends = 0;
};

TEST_F(FormChoice, UsersFormsAndDirectPrintDecideBetweenListAndPrint)
{
    // For MEIER the setting prints at once only when the profile has a single form, while the flag
    // takes the first of several. An administrator gets the list despite the setting but prints
    // with the flag; SUPERVISOR gets the list in both cases. Without a form a clerk gets message
    // 2200 and SUPERVISOR an empty list. Small letters and a blank at the end do not matter to
    // that name, but SUPERVISOR2 is an ordinary user.
    struct Case {
        const char* user;
        bool admin, setting;
        Value flag;
        const char* profile;
        // "list": the window shows; "print FILE": printed at once and closed; "2200": the message.
        std::string expect;
    } cases[] = {
        {"MEIER", false, false, Value(), "one", "list"},
        {"MEIER", false, true, Value(), "one", "print 00000001"},
        {"MEIER", false, true, Value(), "TWO", "list"},
        {"MEIER", false, false, Value(true), "TWO", "print 00000002"},
        {"MEIER", false, true, Value(), "NONE", "2200"},
        {"MEIER", false, false, Value(true), "NONE", "2200"},
        {"supervisor ", false, true, Value(), "ONE", "list"},
        {"SUPERVISOR", false, false, Value(true), "ONE", "list"},
        {"SUPERVISOR", false, false, Value(), "NONE", "list"},
        {"CHEF", true, true, Value(), "ONE", "list"},
        {"CHEF", true, false, Value(true), "TWO", "print 00000002"},
        {"SUPERVISOR2", false, true, Value(), "ONE", "print 00000001"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.user) + (c.admin ? " admin" : "") + (c.setting ? " setting" : "") +
                                 (c.flag.toBool() ? " flag" : "") + " " + c.profile;
        user(c.user, c.admin, c.setting);
        printed.clear();
        shown.clear();
        ends = 0;
        const auto windowsBefore = QApplication::topLevelWidgets().size();
        // A direct print may wait for events (a progress window): the hidden choice stays hidden.
        bool visibleWhilePrinting = false;
        during = [&] {
            pump();
            visibleWhilePrinting = choiceWindow() && choiceWindow()->isVisible();
        };
        choose(c.profile, c.flag);
        // The hook refers to a local variable of this loop pass, so it is removed before that
        // variable ends.
        during = nullptr;
        // A message counts before a print and a print before a list. If nothing happened, or a
        // choice was left registered but hidden, the text stays empty and matches no expected
        // value.
        std::string got;
        if (!shown.empty())
            got = std::to_string(shown.front());
        else if (!printed.empty())
            got = "print " + printed.front().file;
        else if (choiceOpen() && choiceWindow()->isVisible())
            got = "list";
        EXPECT_EQ(got, c.expect) << what;
        if (c.expect.rfind("print", 0) == 0) {
            ASSERT_EQ(printed.size(), 1u) << what;
            EXPECT_FALSE(printed[0].designer) << what;
            EXPECT_TRUE(printed[0].windowOpen) << what << ": the print block runs inside the open choice";
            EXPECT_EQ(printed[0].profile, zem::PrProfileKey(Value(c.profile))) << what;
            EXPECT_FALSE(choiceOpen()) << what << ": a direct print closes the choice";
            EXPECT_FALSE(visibleWhilePrinting) << what << ": a direct print shows no list";
            EXPECT_EQ(ends, 1) << what;
        }
        if (c.expect == "2200") {
            EXPECT_FALSE(choiceOpen()) << what;
            EXPECT_LE(QApplication::topLevelWidgets().size(), windowsBefore) << what << ": no window was made";
            EXPECT_EQ(dbe::Select("PLFORMAT"), 0) << what << ": the form table is closed again";
        }
        if (c.expect == "list") {
            EXPECT_EQ(choiceWindow()->getTitle(), "Formularauswahl") << what;
            auto b = XbpZemBrowse::find(Value(200));
            ASSERT_TRUE(b) << what;
            EXPECT_FALSE(b->m(zem::TB::TbAutoRefresh).toBool()) << what;
            const bool supervisor = std::string(c.user).find("SUPERVISOR") != std::string::npos ||
                                    std::string(c.user).find("supervisor") != std::string::npos || c.admin;
            // A clerk's rights hold the carriage return alone, which is what lets Enter print; a
            // supervisor or administrator has five letters more.
            EXPECT_EQ(b->m(zem::TB::TBRights).toStr(), supervisor ? "KLMND\r" : "\r") << what;
            EXPECT_EQ(zem::ZemMasken::GetPointer(Value("200M")) != 0, supervisor) << what;
            // The choice must be gone before the next case, because a call for the same profile
            // would only bring the open window forward.
            closeChoice();
            EXPECT_FALSE(choiceOpen()) << what;
            EXPECT_EQ(dbe::Select("PLFORMAT"), 0) << what << ": the close takes the form table along";
            EXPECT_EQ(ends, 1) << what << ": the end block runs after the close";
        }
    }
}

// A clerk at the list of two forms: Enter prints the form under the cursor and the list stays for the
// next print; Esc closes it, with the form table, and nothing more is printed.
TEST_F(FormChoice, EnterPrintsTheFormUnderTheCursorEscCloses)
{
    // Each case opens a new list whose cursor stands on 00000002, the first form of TWO. In the
    // last case the first Enter leaves the cursor there, so Down moves it to 00000003 and the
    // second Enter prints that form.
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;  // before the closing Esc
        std::vector<std::string> files;
    } cases[] = {
        {"Esc at once", {}, {}},
        {"Enter", {Qt::Key_Return}, {"00000002"}},
        {"Down, Enter", {Qt::Key_Down, Qt::Key_Return}, {"00000003"}},
        {"Enter twice", {Qt::Key_Return, Qt::Key_Down, Qt::Key_Return}, {"00000002", "00000003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printed.clear();
        ends = 0;
        choose("TWO");
        ASSERT_TRUE(choiceOpen());
        auto b = XbpZemBrowse::find(Value(200));
        ASSERT_TRUE(b && b->widget());
        EXPECT_TRUE(choiceWindow()->isVisible());
        for (Qt::Key k : c.keys) {
            QTest::keyClick(b->widget(), k);
            pump();
        }
        std::vector<std::string> files;
        for (const Printed& p : printed) {
            files.push_back(p.file);
            EXPECT_FALSE(p.designer);
            EXPECT_TRUE(p.windowOpen) << "the choice stays registered while the form prints";
            EXPECT_EQ(p.formAtCursor, p.file);
        }
        EXPECT_EQ(files, c.files);
        EXPECT_TRUE(choiceOpen()) << "the list stays for the next print";
        EXPECT_EQ(ends, 0);
        QTest::keyClick(b->widget(), Qt::Key_Escape);
        pump();
        EXPECT_FALSE(choiceOpen()) << "Esc closes the choice";
        EXPECT_EQ(dbe::Select("PLFORMAT"), 0) << "with its form table";
        EXPECT_EQ(ends, 1) << "the end block ran once";
        EXPECT_EQ(printed.size(), c.files.size()) << "Esc prints nothing";
    }
}

TEST_F(FormChoice, TheKeyIsTrimmedUpperCaseAndEightCharacters)
{
    // Blanks at the ends go, the text is turned to upper case and then cut or filled to eight
    // characters. " 560skosten " becomes "560SKOSTEN" and loses its last two letters, "551" gains
    // five blanks, and an empty value gives eight blanks.
    EXPECT_EQ(zem::PrProfileKey(Value(" 560skosten ")), "560SKOST");
    EXPECT_EQ(zem::PrProfileKey(Value("551")), "551     ");
    EXPECT_EQ(zem::PrProfileKey(Value()), "        ");
    // The ten characters are cut to 524_LST_, which is the profile stored with the form. Without
    // the cut the filter would not match that row.
    choose("524_lst_re");
    ASSERT_TRUE(choiceOpen());
    auto b = XbpZemBrowse::find(Value(200));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(zem::TB::TBFilterSeek).toStr(), "524_LST_");
    // Enter on the row: the form under the cursor goes to the print block.
    xb::evalBlock(choiceWindow()->m(ZM::ZemSelectFunc));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].file, "00000004");
    EXPECT_EQ(printed[0].title, "Auftragsliste");
    EXPECT_EQ(printed[0].profile, "524_LST_");
    EXPECT_FALSE(printed[0].designer);
    EXPECT_TRUE(choiceOpen()) << "several prints can be made from one choice";
}

TEST_F(FormChoice, TheDesignerButtonPassesTheDesignerFlag)
{
    user("SUPERVISOR", false, false);
    choose("TWO");
    ASSERT_TRUE(choiceOpen());
    auto b = XbpZemBrowse::find(Value(200));
    ASSERT_TRUE(b);
    b->TBGOTop();
    // The design block is given true and must pass it on as the second argument of the print
    // block, where ZemSelectFunc hands over false.
    xb::evalBlockWith(choiceWindow()->m(ZM::ZemDesignfunc), Value(true));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(printed[0].designer);
    EXPECT_EQ(printed[0].file, "00000002");
}

TEST_F(FormChoice, ASecondChoiceForTheSameOrAnotherProfile)
{
    choose("TWO");
    auto first = choiceWindow();
    ASSERT_TRUE(first);
    choose("two");
    EXPECT_EQ(choiceWindow(), first) << "the same profile: the open choice comes forward";
    EXPECT_EQ(ends, 0);

    // Another profile while nothing prints: the old choice closes and the new one lists its forms.
    choose("ONE");
    ASSERT_TRUE(choiceOpen());
    EXPECT_NE(choiceWindow(), first);
    // The count is 1 although choose was called twice for TWO: the end block given with the
    // repeated call did not add a run of its own.
    EXPECT_EQ(ends, 1) << "the closed choice's end block ran";
    xb::evalBlock(choiceWindow()->m(ZM::ZemSelectFunc));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].file, "00000001") << "the new profile's form, through the new print block";

    // Another profile from inside a running print: refused with 2202, the running choice stays.
    printed.clear();
    auto running = choiceWindow();
    during = [this] {
        during = nullptr;
        choose("TWO");
    };
    xb::evalBlock(running->m(ZM::ZemSelectFunc));
    // The refusal leaves no other trace. The window is still the same object, the outer print is
    // the single entry, and the printing state is off again once the outer block has returned.
    EXPECT_EQ(shown, std::vector<int>{2202});
    EXPECT_EQ(choiceWindow(), running);
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_FALSE(zem::PrFormChoicePrinting());
}

TEST_F(FormChoice, TheMenuEntriesOpenTheFormChoice)
{
    user("SUPERVISOR", false, false);
    // The entries call the address list print of the business library (not linked here), which offers
    // the address forms "2000" from the address list "2000".
    xb::registerFunction("AlAdressen", [](xb::Args) {
        zem::PrChooseFormular(Value("2000"), Value(), Value("2000"));
        return Value();
    });
    int entries = 0;
    for (const std::string& row : dicttest::records(dicttest::path("MENU", "C", "C"), {"PROMPT", "FUNKTION"})) {
        if (row.rfind("\\Formulare|", 0) != 0)
            continue;
        ++entries;
        // records() joins the fields with a bar, so a row reads "\Formulare|" followed by the
        // call. The text after the first bar is what gets run.
        const std::string call = row.substr(row.find('|') + 1);
        ASSERT_TRUE(zem::runCallText(call)) << call;
        drain();
        ASSERT_TRUE(choiceOpen()) << call;
        EXPECT_EQ(zem::XbpZemBrowse::find(Value(200))->m(zem::TB::TBFilterSeek).toStr(), "2000    ") << call;
        EXPECT_TRUE(shown.empty()) << call;
        // The entries ask for the same profile. With the first window still open, the second call
        // would only bring it forward and would not show that this entry can open a choice by
        // itself.
        closeChoice();
    }
    // Guards against a loop that finds no matching row and so checks nothing.
    EXPECT_EQ(entries, 2);
}

TEST_F(FormChoice, AFormWithoutAPlainFileNameIsNotPrinted)
{
    // The file name holds a parent step and a backslash, so it could lead into another folder. The
    // list still opens; the name is refused at the print, with message 2204 and before the print
    // block is called.
    dicttest::fill(formTable(), {form("BAD", "..\\x", "Böse")});
    choose("BAD");
    ASSERT_TRUE(choiceOpen());
    xb::evalBlock(choiceWindow()->m(ZM::ZemSelectFunc));
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(shown, std::vector<int>{2204});
}

class NewForm : public FormChoice {
protected:
    // The form choice of the supervisor over profile NEU with a record appended for a new form.
    std::string appendForm()
    {
        user("SUPERVISOR", false, false);
        choose("NEU");
        // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(choiceOpen());
        const std::string alias = choiceWindow()->cargo[2].toStr();
        zem::InAlias in(alias);
        EXPECT_TRUE(zem::NeAppend(Value(alias)));
        return alias;
    }
    static double counter()
    {
        zem::InAlias in("MVALUES");
        dbe::DbRefresh();
        return dbe::FieldGet("FORMULARE").toNum();
    }
    static std::vector<std::string> forms() { return dicttest::records(formTable(), {"PROFIL", "PRODATEI", "ART"}); }
};

TEST_F(NewForm, NumbersComeFromTheCounterAndSkipFilesOfOtherClients)
{
    const std::string alias = appendForm();
    // The mask's block for new forms raises the counter from 11 to 12 and writes the number with
    // leading zeros to eight digits. Profile and kind L are filled in as well, since the record
    // was only appended before.
    EXPECT_TRUE(xb::evalBlock(zem::ZemMasken::find(Value("200M"))->get(zem::MK::ZemNewFunc)).toBool());
    EXPECT_EQ(forms().back(), "NEU|00000012|L");
    EXPECT_EQ(counter(), 12);
    EXPECT_TRUE(dbe::areaByAlias("MVALUES")->lockedRecords().empty()) << "the counter's lock is given back";

    // A form of another client already uses 00000013 as its file: the next form skips it.
    ASSERT_TRUE(zem::NeUse(Value("PLFORMAT"), Value("FREMD"), Value("S")));
    ASSERT_TRUE(zem::NeAppend(Value("FREMD")));
    for (const auto& [k, v] : form("FREMD", "00000013", "anderer Mandant"))
        dbe::FieldPut(k, v);
    zem::NeUnlock(Value("FREMD"));
    zem::NeUse(Value(), Value("FREMD"));
    {
        zem::InAlias in(alias);
        ASSERT_TRUE(zem::NeAppend(Value(alias)));
    }
    // The counter goes from 12 to 13, finds 00000013 taken by profile FREMD and moves on to 14. It
    // is left at 14, so the skipped number is not tried again. The profile is passed in small
    // letters and stored as NEU.
    EXPECT_TRUE(zem::PrChooseNewMSKFormular(Value("neu"), Value(alias), Value("MVALUES")));
    EXPECT_EQ(forms().back(), "NEU|00000014|L");
    EXPECT_EQ(counter(), 14);
}

TEST_F(NewForm, ALockedCounterCreatesNoFormAndLeavesNoLock)
{
    const std::string alias = appendForm();
    const size_t before = forms().size();
    {
        shelltest::OtherStation other(dicttest::path("MVALUES"), false, 1);
        ASSERT_TRUE(other.ready());
        shown.clear();
        EXPECT_FALSE(zem::PrChooseNewMSKFormular(Value("NEU"), Value(alias), Value("MVALUES")));
        EXPECT_EQ(shown, std::vector<int>{2201});
    }
    const std::vector<std::string> rows = dicttest::records(formTable(), {"PROFIL", "PRODATEI"});
    // The number of rows is unchanged because deleting only marks a record; records() shows such a
    // row as "*".
    ASSERT_EQ(rows.size(), before);
    EXPECT_EQ(rows.back(), "*") << "the appended record is deleted, without a file name";
    EXPECT_EQ(counter(), 11);
    auto* wa = dbe::areaByAlias(alias);
    ASSERT_TRUE(wa);
    EXPECT_TRUE(wa->lockedRecords().empty()) << "no lock stays on the form table";
}

TEST_F(NewForm, TheRadioGroupWritesTheKindAtOnce)
{
    user("SUPERVISOR", false, false);
    choose("TWO");
    ASSERT_TRUE(choiceOpen());
    auto mask = zem::XbpZemDialog::of(zem::MskGet(Value("200M")));
    ASSERT_TRUE(mask);
    std::shared_ptr<zem::XbpZemRadioGroup> radio;
    std::function<void(const xbp::PartRef&)> find = [&](const xbp::PartRef& p) {
        for (const auto& c : p->childList()) {
            if (auto r = std::dynamic_pointer_cast<zem::XbpZemRadioGroup>(c))
                radio = r;
            find(c);
        }
    };
    find(mask->drawingArea());
    ASSERT_TRUE(radio);
    EXPECT_EQ(radio->captions, (std::vector<std::string>{"Liste", "Etikett", "Einzelvordruck"}));
    // The value of the group counts from 1 and the buttons from 0, so value 2 and button 1 both
    // mean "Etikett", which is stored as E.
    radio->setData(Value(2));
    radio->buttonSelected(Value(true), *radio->radioButtons()[1]);
    EXPECT_EQ(dicttest::records(formTable(), {"PRODATEI", "ART"})[1], "00000002|E")
        << "written without the mask's save";
    // The group has three choices, so 7 stands for no kind and the E written before must stay.
    zem::PrChooseMSKArtDatalink(Value(choiceWindow()->cargo[2].toStr()), Value(7));
    EXPECT_EQ(dicttest::records(formTable(), {"PRODATEI", "ART"})[1], "00000002|E") << "choice 7 writes nothing";
}

TEST_F(FormChoice, ChoiceAndRecordMaskAsPictures)
{
    user("SUPERVISOR", false, false);
    choose("TWO");
    auto d = choiceWindow();
    ASSERT_TRUE(d);
    if (auto b = XbpZemBrowse::find(Value(200))) {
        b->TbGenColumns(Value::array({Value::array({Value::array({Value("BEZEICH"), Value(""), Value("Formularbezeichnung")}),
                                                    Value::array({Value("PRODATEI"), Value(""), Value("Dateiname")}),
                                                    Value::array({Value("ART"), Value(""), Value("Art")})}),
                                      Value::array()}));
        b->refreshAll();
    }
    drain();
    QPixmap shot = d->widget()->grab();
    const QString path = (QString(OUTPUT_GALLERY_DIR) + QStringLiteral("/output_form_choice.png"));
    ASSERT_TRUE(shot.save(path));
    // The picture is meant to be looked at. The test itself only checks that the saved file has
    // more than 2000 bytes, not what it shows.
    EXPECT_GT(QFileInfo(path).size(), 2000);

    auto mask = zem::XbpZemDialog::of(zem::MskGet(Value("200M")));
    ASSERT_TRUE(mask);
    mask->show();
    zem::MskDisp(Value("200M"));
    drain();
    QPixmap record = mask->widget()->grab();
    const QString recordPath = (QString(OUTPUT_GALLERY_DIR) + QStringLiteral("/output_form_mask.png"));
    ASSERT_TRUE(record.save(recordPath));
    EXPECT_GT(QFileInfo(recordPath).size(), 2000);
}

}  // namespace
}  // namespace masktest
