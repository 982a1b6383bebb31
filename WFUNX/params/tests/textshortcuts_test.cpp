// Text shortcuts on a new installation: the loader's choice of rows, the key table, the list window "903"
// with its record mask, the shortcut list after saving and after a user change, and the language texts
// window "903_SP" that follows the list's cursor.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/params/textshortcuts.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/login.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/demosession.h"
#include "WFUNX/testsupport/installation.h"
#include "app/registerall.h"
#include "app/tests/loginscript.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace dbe = xb::dbe;
using xb::Value;
using zem::GM;
using zem::MK;
using zem::ZD;
using zem::ZemDef;

// One TxtShcut row as store() writes it: USER, ALLE, BEMERKUNG, TEXT, SHORTCUT. The tests fill it
// by position and the members are all strings, so a changed member order would still compile and
// put the test data into the wrong fields.
struct Row {
    std::string user, alle, bemerkung, text, key;
};

// Gives each test its own installation in a temporary directory. Settings, both mask registries,
// the shortcut list and the message box handler live outside the fixture, so SetUp and TearDown
// reset them; otherwise one test's windows or shortcuts would show up in the next.
class TextShortcuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Qt application has to exist before a window or widget can be made, so it comes
        // first.
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        ZemDef().Initclass();
        zem::MskResetRegistry();
        zem::XbpZemBrowse::resetRegistry();
        oxa::test::installation(temp.path());
        oxa::registerAllFunctions();
        paramtest::startDemoSession(temp.path());
        // A failed ASSERT inside a helper leaves only that helper. This check ends SetUp as well
        // when the demo session did not start.
        if (HasFatalFailure())
            return;
        // Starts from an empty shortcut list, so that what loaded() returns was put there by the
        // test itself.
        zem::XbpSaveShCuts(Value::array());
        // Message boxes are answered with 1 at once and their ids kept in shown, so no test waits
        // for a click. The handler holds a pointer to this fixture and must not outlive it.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
    }
    void TearDown() override
    {
        zem::setMessageBoxFn(previousBox);
        // Destroys the windows a test left open, except the root mask. The isCreated check passes
        // over dialogs that are already gone. This has to happen before the registries are reset,
        // because the masks are found through them.
        for (const auto& rec : zem::ZemMasken::GetMAskArr())
            if (rec->name() != zem::kRootMaskName)
                if (auto w = zem::XbpZemDialog::of(rec->get(MK::ZemDialog)); w && w->isCreated())
                    w->destroy();
        zem::MskResetRegistry();
        zem::XbpZemBrowse::resetRegistry();
        drain();
        zem::XbpSaveShCuts(Value::array());
        // Leaves the test's directory before temp is destroyed; on Windows a directory cannot be
        // removed while it is a process's current one.
        fs::current_path(temp.path().parent_path());
    }
    static void drain()
    {
        // Qt events run first, since their handlers may still post to the application's own queue.
        // That queue is then emptied with a deadline of now, so take() does not wait for later
        // events, and what it returns is dropped.
        QCoreApplication::processEvents();
        auto q = xb::xbp::currentEventQueue();
        xb::xbp::AppEventRec ev;
        while (q->take(ev, std::chrono::steady_clock::now())) {
        }
    }

    // Appends the rows to TxtShcut as another program would; returns their DATAREFNRs.
    static std::vector<std::string> store(const std::vector<Row>& rows)
    {
        // NeUse changes the selected work area, and FieldPut and FieldGet act on the selected one.
        // The caller's area is therefore remembered here and selected again at the end.
        const int keep = dbe::Select();
        std::vector<std::string> refs;
        EXPECT_TRUE(zem::NeUse(Value("TxtShcut"), Value("SCFILL"), Value("S"), Value("R")));
        for (const Row& r : rows) {
            EXPECT_TRUE(zem::NeAppend(Value("SCFILL")));
            dbe::FieldPut("USER", Value(r.user));
            dbe::FieldPut("ALLE", Value(r.alle));
            dbe::FieldPut("BEMERKUNG", Value(r.bemerkung));
            dbe::FieldPut("TEXT", Value(r.text));
            dbe::FieldPut("SHORTCUT", Value(r.key));
            EXPECT_TRUE(zem::NeCommit(Value("SCFILL")));
            zem::NeUnlock(Value("SCFILL"));
            // Read while the appended row is still current. The references keep the order of the
            // rows, so refs[0] belongs to the first row passed in.
            refs.push_back(dbe::FieldGet("DATAREFNR").toStr());
        }
        zem::NeUse(Value(), Value("SCFILL"));
        dbe::DbSelectArea(keep);
        return refs;
    }

    // The loaded list as "description|text|key".
    static std::vector<std::string> loaded()
    {
        // The order is the loader's own, so tests that expect several entries sort both sides
        // before comparing.
        std::vector<std::string> out;
        const Value list = zem::textShortcuts();
        for (size_t i = 0; i < list.arrayLen(); ++i)
            out.push_back(list[i][0].toStr() + "|" + list[i][1].toStr() + "|" + list[i][2].toStr());
        return out;
    }

    static std::shared_ptr<zem::XbpZemDialog> window(const std::string& mask)
    {
        return zem::XbpZemDialog::of(zem::MskGet(Value(mask)));
    }

    // Saves a window as "params_<name>.png" in the gallery directory set by the build. It returns
    // void because ASSERT_TRUE needs that; a missing window fails the test but does not stop the
    // caller.
    static void savePicture(const std::shared_ptr<zem::XbpZemDialog>& w, const std::string& name)
    {
        ASSERT_TRUE(w && w->widget());
        // Lets pending layout and paint events finish before the widget is grabbed.
        drain();
        const QString path = QString::fromStdString(std::string(PARAMS_GALLERY_DIR) + "/params_" + name + ".png");
        EXPECT_TRUE(w->widget()->grab().save(path));
    }

    // The edit fields, check boxes and combo boxes of a window by field name, and its memo.
    static std::map<std::string, xb::xbp::PartRef> controls(xb::xbp::XbpPart& part)
    {
        std::map<std::string, xb::xbp::PartRef> out;
        for (const auto& c : part.childList()) {
            std::string org;
            if (auto g = std::dynamic_pointer_cast<zem::XbpGet>(c))
                org = g->m(GM::OrgField).toStr();
            else if (auto b = std::dynamic_pointer_cast<zem::XbpchkBox>(c))
                org = b->OrgField.toStr();
            else if (auto cb = std::dynamic_pointer_cast<zem::XbpGetCombobox>(c))
                org = cb->OrgField.toStr();
            else if (auto m = std::dynamic_pointer_cast<zem::XbpGetMemo>(c))
                org = m->OrgField.toStr();
            // The key is the upper-case part after '>': "X->Text" gives "TEXT". Without a '>' find
            // returns npos, npos + 1 wraps to 0, and the whole name is kept.
            if (!org.empty())
                out[xb::upperAscii(org.substr(org.find('>') + 1))] = c;
            // Controls inside containers are added by recursion. merge does not overwrite, so a
            // name already found at this level keeps its control.
            out.merge(controls(*c));
        }
        return out;
    }
    // The labels of a window from the top.
    static std::vector<std::string> labels(xb::xbp::XbpPart& part)
    {
        std::vector<std::pair<int, std::string>> found;
        // A std::function rather than auto, because the lambda calls itself by name.
        std::function<void(xb::xbp::XbpPart&)> walk = [&](xb::xbp::XbpPart& p) {
            for (const auto& c : p.childList()) {
                if (auto l = std::dynamic_pointer_cast<zem::XbpGetText>(c))
                    found.emplace_back(c->currentPos().y, xb::trimBlanks(l->caption.toStr()));
                walk(*c);
            }
        };
        walk(part);
        // y grows upwards, so the greatest y comes first. The sort is stable: labels at the same
        // height stay in the order in which they were found.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::string> out;
        for (const auto& f : found)
            out.push_back(f.second);
        return out;
    }

    // A new row as the list's "Neu" button (Alt+N) makes it: appended, the mask's new-record block run,
    // the record mask showing it.
    static void newRow(const std::string& listMask)
    {
        auto list = window(listMask);
        ASSERT_TRUE(list);
        list->keyboard(zem::barkey::AltN);
        // Handles what the key press has queued, so that the new row and its mask are ready when
        // the caller goes on.
        drain();
    }

    oxa::test::TempDir temp{"oxa-textsc"};
    // Ids of the message boxes raised during the test, in order.
    std::vector<int> shown;
    zem::MessageBoxFn previousBox;
};

TEST_F(TextShortcuts, KeyNamesGiveTheirCodesExactly)
{
    // The codes run on without gaps from 65649, so the order of S_Keys matters: index 3 gives
    // 65652, the code of F5, and index 7 gives 65656, that of F9.
    for (size_t i = 0; i < zem::S_Keys.size(); ++i)
        EXPECT_EQ(zem::TxtHetShortCutId(Value(zem::S_Keys[i])).toNum(), 65649 + double(i)) << zem::S_Keys[i];
    EXPECT_EQ(zem::TxtHetShortCutId(Value("F5")).toNum(), 65652);
    // The lookup compares exactly. Keys outside the table, lower case, a blank on either side, an
    // empty text and Nil give Nil, not a number.
    for (const Value& other : {Value("F10"), Value("F1"), Value(""), Value("f5"), Value(" F5"), Value("F5 "), Value()})
        EXPECT_TRUE(zem::TxtHetShortCutId(other).isNil()) << other.toStr();
    // The edit controls find the same code by name.
    Value f9[] = {Value("F9")};
    // Goes through the function registry, which SetUp filled with registerAllFunctions.
    EXPECT_EQ(xb::callIfRegistered("TxtHetShortCutId", xb::Args(f9)).toNum(), 65656);
}

TEST_F(TextShortcuts, TheLoaderTakesOwnAndSharedRowsTrimmed)
{
    // Each row tests one rule: an own row with blanks around its values, a foreign row shared by
    // "J", foreign rows with "N" and with "X", which does not count as shared, a user number that
    // begins with "1", and a row without an owner, which no case expects.
    store({{"1", "N", "  Gruß ", "  Mit freundlichen Grüßen  ", " F5"},
           {"2", "J", "Ort", "Berlin", ""},
           {"2", "N", "Fremd", "nicht geladen", "F6"},
           {"2", "X", "Angekreuzt", "nur für 2", "F7"},
           {"12", "N", "Zwölf", "nur für 12", "F8"},
           {"", "N", "Niemand", "von keinem", ""}});
    struct Case {
        const char* user;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"1", {"Gruß|Mit freundlichen Grüßen|F5", "Ort|Berlin|"}},
        {"2", {"Ort|Berlin|", "Fremd|nicht geladen|F6", "Angekreuzt|nur für 2|F7"}},
        // One user number beginning with another loads only its own rows.
        {"12", {"Ort|Berlin|", "Zwölf|nur für 12|F8"}},
        {" 1 ", {"Gruß|Mit freundlichen Grüßen|F5", "Ort|Berlin|"}},
        {"3", {"Ort|Berlin|"}},
    };
    // Each round loads over the list of the round before, so an entry left from the previous user
    // would fail the comparison too.
    for (const Case& c : cases) {
        ZemDef().set(ZD::UserNr, Value(c.user));
        zem::TxtShCutinit();
        auto got = loaded();
        auto want = c.want;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "user " << c.user;
    }
    // A row without a key gets no key; one with "F5" is bound to F5.
    ZemDef().set(ZD::UserNr, Value("1"));
    // The loop ended with user "3", so the list is loaded again for user "1".
    zem::TxtShCutinit();
    // The row holds " F5", and the exact lookup knows no such name; the key is found only because
    // the loader trims it. The result is a position counted from 1, with 0 for no shortcut, hence
    // pos - 1 below.
    const int pos = zem::shortcutForKey(65652);
    ASSERT_GT(pos, 0);
    EXPECT_EQ(zem::textShortcuts()[size_t(pos - 1)][0].toStr(), "Gruß");
    // 65653 is F6, which only the unshared row of user 2 uses.
    EXPECT_EQ(zem::shortcutForKey(65653), 0);
}

TEST_F(TextShortcuts, WithoutTheTableThePreviousListStays)
{
    store({{"1", "N", "Gruß", "MfG", "F5"}});
    ZemDef().set(ZD::UserNr, Value("1"));
    zem::TxtShCutinit();
    ASSERT_EQ(loaded().size(), 1u);
    const fs::path table = zem::GenFname("TxtShcut", Value("S"), Value("R"));
    ASSERT_TRUE(fs::exists(table)) << table;
    // With the file renamed the table can no longer be opened, while the list loaded before is
    // still in memory.
    fs::rename(table, table.string() + ".weg");
    // Nil means that the table could not be read. TxtShCutinit must not store that result, or a
    // failed open would wipe the user's shortcuts.
    EXPECT_TRUE(zem::TxtShCutLoad().isNil());
    EXPECT_FALSE(shown.empty()) << "the failed open is reported";
    zem::TxtShCutinit();
    EXPECT_EQ(loaded(), std::vector<std::string>{"Gruß|MfG|F5"});
}

TEST_F(TextShortcuts, TheListWindowSavesAShortcutThatEveryFieldThenOffers)
{
    const std::string user = xb::trimBlanks(ZemDef().getStr(ZD::UserNr));
    // An unshared row of another user: it must be missing after the window closes and appear once
    // user 99 is set.
    store({{"99", "N", "Fremd", "nicht für mich", "F6"}});
    zem::TxtSCconfig();
    auto list = window("903");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title, "Text Vorgaben");
    EXPECT_EQ(list->getModalState(), xb::xbe::MODALSTATE_APPLICATION);
    // cargo[2] holds the alias of the window's table. It is copied now because it is needed after
    // the window has closed, to check that the area is gone.
    const std::string alias = list->cargo[2].toStr();
    // A second call brings the same window to the front and opens the table no second time.
    const int masks = zem::ZemMasken::GetNumberMasks();
    const int selected = dbe::Select();
    zem::TxtSCconfig();
    EXPECT_EQ(window("903"), list);
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), masks);
    EXPECT_EQ(dbe::Select(), selected);

    auto mask = window("903M");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->title, "Maske Text Vorgaben");
    EXPECT_EQ(labels(*mask->drawingArea()),
              (std::vector<std::string>{"Bezeichnung :", "Alle Benutzer :", "Taste :", "Angebot :", "Auftrag :",
                                        "Lieferschein :", "Rechnung :", "Gutschrift :", "Bestellung :",
                                        "Zeitraum von :", "bis :", "Text :"}));
    auto c = controls(*mask->drawingArea());
    for (const char* f : {"BEMERKUNG", "ALLE", "SHORTCUT", "ANGEBOT", "AUFTRAG", "LIEFSCHEIN", "RECHNUNG",
                          "GUTSCHRIFT", "BESTELLUNG", "DATUMVON", "DATUMBIS", "TEXT"})
        EXPECT_TRUE(c.count(f)) << f;
    // operator[] adds an empty entry for a missing name; the cast then gives null and the ASSERT
    // stops the test.
    auto memo = std::dynamic_pointer_cast<zem::XbpGetMemo>(c["TEXT"]);
    ASSERT_TRUE(memo);
    EXPECT_TRUE(memo->ignoreTab);
    // The width follows the PixelsPerChar setting, cut to whole pixels, while the height is fixed
    // at 100.
    EXPECT_EQ(memo->currentSize().w, int(50 * ZemDef().fs(zem::fs::PixelsPerChar).toNum()));
    EXPECT_EQ(memo->currentSize().h, 100);
    auto combo = std::dynamic_pointer_cast<zem::XbpGetCombobox>(c["SHORTCUT"]);
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->numItems(), 8);
    EXPECT_EQ(zem::MskGetFirstget(Value("903M")).asObject(), c["BEMERKUNG"]);
    savePicture(list, "textshortcuts_list");
    savePicture(mask, "textshortcuts_mask");

    // A new shortcut with F5, saved.
    newRow("903");
    // The owner is already in the row before anything is saved. The loader selects by USER, so
    // without it the user's own shortcut would not be loaded.
    EXPECT_EQ(xb::trimBlanks(dbe::areaByAlias(alias)->fieldGet(dbe::areaByAlias(alias)->fieldPos("USER")).toStr()), user);
    auto bem = std::dynamic_pointer_cast<zem::XbpGet>(c["BEMERKUNG"]);
    // No typing takes place, so the value, the changed flag and the edit buffer are set by hand.
    bem->m(GM::value) = Value("Gruß");
    bem->m(GM::changed) = Value(true);
    bem->SetEditBuffer(Value("Gruß"));
    // Items count from 1 and start with F2, so item 4 is F5, as the loaded list shows below.
    combo->setCurrentItem(4);
    combo->setChanged(true);
    memo->setEditBuffer("Mit freundlichen Grüßen");
    memo->setChanged(true);
    ASSERT_TRUE(zem::ZemWriteData(*mask, Value(alias)));

    // Closing the window reloads the list: the field's menu offers it and F5 inserts it.
    list->callSlot("close", Value(), Value());
    drain();
    EXPECT_FALSE(zem::ZemMasken::find(Value("903")));
    EXPECT_FALSE(dbe::areaByAlias(alias));
    EXPECT_EQ(loaded(), std::vector<std::string>{"Gruß|Mit freundlichen Grüßen|F5"});
    EXPECT_EQ(zem::shortcutForKey(65652), 1);

    // After a user change only the new user's and the shared shortcuts remain.
    store({{"99", "J", "Geteilt", "für alle", ""}});
    ZemDef().set(ZD::UserNr, Value("99"));
    zem::TxtShCutinit();
    auto got = loaded();
    std::sort(got.begin(), got.end());
    // The "Gruß" row drops out because it belongs to the first user and is not shared.
    EXPECT_EQ(got, (std::vector<std::string>{"Fremd|nicht für mich|F6", "Geteilt|für alle|"}));
}

TEST_F(TextShortcuts, LanguageTextsFollowTheCurrentShortcut)
{
    // Nothing opens without the list window.
    zem::TxtEntWsp();
    EXPECT_FALSE(zem::ZemMasken::find(Value("903_SP")));

    const auto refs = store({{"1", "N", "Erster", "eins", "F2"}, {"1", "N", "Zweiter", "zwei", "F3"}});
    // An article's language text shares the table and never shows.
    ASSERT_TRUE(zem::NeUse(Value("WTxtSp"), Value("ARTSP")));
    ASSERT_TRUE(zem::NeAppend(Value("ARTSP")));
    // A reference that belongs to neither shortcut, so this row must stay outside the sub-list's
    // scope.
    dbe::FieldPut("ZUGRIFF", Value("9999999999"));
    dbe::FieldPut("SPRACHE", Value("ENG"));
    EXPECT_TRUE(zem::NeCommit(Value("ARTSP")));
    zem::NeUnlock(Value("ARTSP"));
    zem::NeUse(Value(), Value("ARTSP"));

    // Set before the windows open; the language combo box below gets its two items from this list.
    ZemDef().set(ZD::SprachCodes, Value::array({Value("DEU - Deutschland"), Value("ENG - England")}));
    zem::TxtSCconfig();
    auto list = window("903");
    ASSERT_TRUE(list);
    const std::string owner = list->cargo[2].toStr();
    dbe::WorkArea* shortcuts = dbe::areaByAlias(owner);
    ASSERT_TRUE(shortcuts);
    auto* orders = dbe::OrderLayer::of(*shortcuts);
    // Order 0 is plain record order. The cursor is then placed by record number: record 1 is
    // "Erster", with refs[0].
    if (orders)
        orders->setFocus(*shortcuts, 0);
    // The cursor has to stand on the shortcut before TxtEntWsp is called, as the language window
    // opens for the current row.
    shortcuts->goTo(1);

    zem::TxtEntWsp(Value("10501"));
    auto sp = window("903_SP");
    ASSERT_TRUE(sp);
    EXPECT_EQ(sp->title, "Spracheingaben Textbausteine");
    const auto children = zem::MskGetChilds(Value("903")).asArray().items;
    EXPECT_TRUE(std::any_of(children.begin(), children.end(), [&](const Value& v) { return v.asObject() == sp; }));
    auto spMask = window("903_SPM");
    ASSERT_TRUE(spMask);
    auto c = controls(*spMask->drawingArea());
    auto combo = std::dynamic_pointer_cast<zem::XbpGetCombobox>(c["SPRACHE"]);
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->numItems(), 2);
    EXPECT_TRUE(c.count("TEXT"));
    EXPECT_EQ(zem::MskGetFirstget(Value("903_SPM")).asObject(), c["SPRACHE"]);
    savePicture(spMask, "textshortcuts_language_mask");

    const std::string alias = sp->cargo[2].toStr();
    // Reads through the sub-list's own area, so its scope decides which rows are seen. The
    // selected area is restored but the cursor is left at the end, so later steps must not rely on
    // the sub-list's current row.
    auto rowsShown = [&] {
        std::vector<std::string> out;
        const int keep = dbe::Select();
        dbe::DbSelectArea(alias);
        for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
            out.push_back(dbe::FieldGet("ZUGRIFF").toStr() + ":" + xb::trimBlanks(dbe::FieldGet("SPRACHE").toStr()));
        dbe::DbSelectArea(keep);
        return out;
    };
    EXPECT_TRUE(rowsShown().empty());

    // A new row gets the shortcut's reference; its language is stored as the code before " - ".
    newRow("903_SP");
    // Item 2 is "ENG - England", of which "ENG" is stored.
    combo->setCurrentItem(2);
    combo->setChanged(true);
    ASSERT_TRUE(zem::ZemWriteData(*spMask, Value(alias)));
    EXPECT_EQ(rowsShown(), std::vector<std::string>{refs[0] + ":ENG"});

    // Moving in the shortcut list re-scopes the language texts.
    shortcuts->goTo(2);
    // goTo moves only the cursor of the table; this call passes the move on to the dependent
    // windows. "Zweiter" has no language texts, so the sub-list is empty until the cursor returns
    // to record 1.
    zem::ZemDispRootDetails(*list);
    EXPECT_TRUE(rowsShown().empty());
    shortcuts->goTo(1);
    zem::ZemDispRootDetails(*list);
    EXPECT_EQ(rowsShown(), std::vector<std::string>{refs[0] + ":ENG"});

    // Closing the language window removes its display block from the list.
    sp->callSlot("close", Value(), Value());
    drain();
    EXPECT_FALSE(zem::ZemMasken::find(Value("903_SP")));
    // A block left behind would still run for the closed window when the list's cursor next moves.
    EXPECT_TRUE(zem::ZemMasken::find(Value("903"))->items(MK::ZemDispCodeblocks).empty());
}

}  // namespace
