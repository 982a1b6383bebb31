// The change-history window ("Tracking", T71150) following the current record of a list window T71 over
// an order table, and the deletion history ("Löschhistorie", T71151) with the restore of archived records.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browsetools/extarray.h"
#include "WFUNX/browsetools/histories.h"
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/dictionary/profileinstall.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/demosession.h"
#include "WFUNX/testsupport/installfiles.h"
#include "WFUNX/testsupport/runtime.h"
#include "app/registerall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using xb::Value;
using zem::MK;
using zem::TB;
using zem::XbpZemBrowse;
using zem::ZD;
using zem::ZemDef;

// Exercises the change-history and deletion-history windows against real table files: every test
// gets a fresh installation in a temporary folder, opens a list and calls the functions that open
// the windows. The results are read back three ways: through the registered masks, through the ids
// of the message boxes shown, and through the records on disk. openList has to run before go,
// track and deletedHistory, because these use the list window, its browse and the alias AUFTRAG.
// Helpers that open a further table reselect the previous work area at the end, since field access
// works on the current one.
constexpr const char* kAuftrag = R"(@ AUFTRAG | Aufträge
F NR     C  6 | Nummer
F NAME   C 20 | Name
I NR | NR | Nummer
+ NR=000001 | NAME=Dorn | DATAREFNR=0000000901
+ NR=000002 | NAME=Berg | DATAREFNR=0000000902
+ NR=000003 | NAME=Lind | DATAREFNR=0000000903
)";

// The same orders in a table of each further directory kind; the configuration table is a ".ctl" file
// without audit fields, as the configuration tables are.
std::string ordersIn(const char* name, const char* where)
{
    // The text in where becomes part of the header line, so one call can set several options:
    // "Dir=C | Typ=C" for AUFTRC gives "@ AUFTRC | Aufträge | Dir=C | Typ=C". The rows carry no
    // DATAREFNR, so the tests compare these tables by NAME alone.
    return std::string("@ ") + name + " | Aufträge | " + where + R"(
F NR     C  6 | Nummer
F NAME   C 20 | Name
I NR | NR | Nummer
+ NR=000001 | NAME=Dorn
+ NR=000002 | NAME=Berg
)";
}

// Number of the list's browse. The history windows are registered under the list's mask name with
// their own browse number appended, so T71 leads to T71150 for tracking and T71151 for the
// deletion history.
constexpr int kHistoryBrowse = 71;
constexpr const char* kList = "T71";

class Histories : public ::testing::Test {
protected:
    // The mask and browse registries outlive a single test, so they are emptied before anything is
    // opened. The dictionary texts must be in files before the installation is made from them, and
    // the session starts only once the installation stands.
    void SetUp() override
    {
        ASSERT_TRUE(xbp::ensureGuiApplication());
        ZemDef().Initclass();
        zem::MskResetRegistry();
        XbpZemBrowse::resetRegistry();
        oxa::test::registerRuntime();
        std::string error;
        oxa::test::InstallFiles files;
        files.ownFiles["AUFTRAG.txt"] = kAuftrag;
        files.ownFiles["AUFTRD.txt"] = ordersIn("AUFTRD", "Dir=D");
        files.ownFiles["AUFTRS.txt"] = ordersIn("AUFTRS", "Dir=S");
        files.ownFiles["AUFTRC.txt"] = ordersIn("AUFTRC", "Dir=C | Typ=C");
        files.ownFiles["AUFTRG.txt"] = ordersIn("AUFTRG", "Dir=G");
        ASSERT_TRUE(oxa::test::installation(temp.path(), files, &error)) << error;
        ASSERT_TRUE(zem::installColumnProfiles((oxa::test::repositoryInstall() / "tbprofil.txt").string(), &error))
            << error;
        oxa::registerAllFunctions();
        paramtest::startDemoSession(temp.path());
        // A failed ASSERT inside a called helper returns only from that helper. Without this check
        // the setup would go on with a session that never started.
        if (HasFatalFailure())
            return;
        ZemDef().set(ZD::DoDbhistorie, Value(true));
        ZemDef().set(ZD::DoDelhistorie, Value(true));
        ZemDef().set(ZD::ZemTEstWindow, Value(true));
        // The handler keeps this fixture's address, so TearDown has to put the previous one back.
        // Only the restore question gets restoreAnswer; every other box gets 1, which is how the
        // delete prompt 115 is confirmed while a test declines the restore.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return box.id == zem::msg::RestoreQuestion ? restoreAnswer : 1;
        });
        // History rows of two records and of a record of another table.
        history({{"AUFTRAG", "N", "angelegt", "0000000901"}, {"AUFTRAG", "K", "Dorn", "0000000901"},
                 {"AUFTRAG", "N", "angelegt", "0000000902"}, {"KUNDEN", "N", "angelegt", "0000000904"}});
    }
    void TearDown() override
    {
        // The handler goes first, so a box raised while the windows close no longer lands in
        // shown. The working directory is moved out of the temporary folder last, before the
        // member temp is destroyed.
        zem::setMessageBoxFn(previousBox);
        closeWindows();
        fs::current_path(temp.path().parent_path());
    }
    // Windows are destroyed while the registry can still name them, then the registries are
    // emptied, leftover events are drained and finally all work areas are closed. The root mask is
    // left out, and so are windows that are no longer created. A test may also call this between
    // rounds to open T71 afresh.
    static void closeWindows()
    {
        for (const auto& rec : zem::ZemMasken::GetMAskArr())
            if (rec->name() != zem::kRootMaskName)
                if (auto w = zem::XbpZemDialog::of(rec->get(MK::ZemDialog)); w && w->isCreated())
                    w->destroy();
        zem::MskResetRegistry();
        XbpZemBrowse::resetRegistry();
        drain();
        dbe::DbCloseAll();
    }
    // Lets Qt deliver what is pending, then empties the application's own event queue. The
    // deadline is the present moment, so take does not wait for new events, and the events taken
    // are dropped without being handled.
    static void drain()
    {
        QCoreApplication::processEvents();
        auto q = xbp::currentEventQueue();
        xbp::AppEventRec ev;
        while (q->take(ev, std::chrono::steady_clock::now())) {
        }
    }
    // Drains first so that pending layout and paint work is done before the widget is grabbed. The
    // name "tracking" becomes browsetools_tracking.png in the gallery folder.
    static void savePicture(const xbp::PartRef& w, const std::string& name)
    {
        ASSERT_TRUE(w && w->widget());
        drain();
        const QString path =
            QString::fromStdString(std::string(BROWSETOOLS_GALLERY_DIR) + "/browsetools_" + name + ".png");
        EXPECT_TRUE(w->widget()->grab().save(path));
    }
    struct Row {
        const char* table;
        const char* kind;
        const char* text;
        const char* ref;
    };
    // Appends the rows under an alias of its own, so an open list over another table is not
    // disturbed. Each row is committed before its lock is released, and the area selected before
    // the call is selected again at the end.
    static void history(const std::vector<Row>& rows)
    {
        const int keep = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value("Dbchange"), Value("HISTFILL")));
        for (const Row& r : rows) {
            ASSERT_TRUE(zem::NeAppend(Value("HISTFILL"), Value(), Value(), Value(false), Value(false)));
            dbe::FieldPut("DBNAME", Value(r.table));
            dbe::FieldPut("AKTION", Value(r.kind));
            dbe::FieldPut("CHANGES", Value(r.text));
            dbe::FieldPut("DATAREFNR", Value(r.ref));
            // A fixed date keeps the rows the same on whatever day the tests run.
            dbe::FieldPut("DATUM", Value(xb::Date::fromYmd(2026, 12, 1)));
            EXPECT_TRUE(zem::NeCommit(Value("HISTFILL")));
            zem::NeUnlock(Value("HISTFILL"));
        }
        zem::NeUse(Value(), Value("HISTFILL"));
        dbe::DbSelectArea(keep);
    }
    // "AKTION|CHANGES|DATAREFNR" of every history row after the fixture's four.
    static std::vector<std::string> newHistory()
    {
        std::vector<std::string> out;
        const int keep = dbe::Select();
        EXPECT_TRUE(zem::NeUse(Value("Dbchange"), Value("HISTREAD")));
        dbe::WorkArea* wa = dbe::current();
        // Goes by record number, so the rows come in the order they were appended. If the test
        // caused no history, the last record is 4, the loop does not run and the result is empty.
        for (uint32_t r = 5; r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            out.push_back(xb::trimBlanks(dbe::FieldGet("AKTION").toStr()) + "|" +
                          xb::trimBlanks(dbe::FieldGet("CHANGES").toStr()) + "|" + dbe::FieldGet("DATAREFNR").toStr());
        }
        zem::NeUse(Value(), Value("HISTREAD"));
        dbe::DbSelectArea(keep);
        return out;
    }
    // The records of a table file, "NAME|DATAREFNR" (deleted ones with "*").
    static std::vector<std::string> records(const std::string& path, const std::vector<std::string>& fields = {"NAME", "DATAREFNR"})
    {
        std::vector<std::string> out;
        xb::ErrorRef err;
        // Reads through a separate work area that is never selected, so neither the current area
        // nor the list's record pointer moves. A failed open is returned as a row of text, which
        // makes the comparison fail readably.
        auto wa = dbe::WorkArea::open({path, "", true, true}, err);
        if (!wa)
            return {"cannot open"};
        for (uint32_t r = 1; r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            // Going by record number also reaches records marked as deleted, which stay in the
            // file: a deleted first order reads "*Dorn|0000000901".
            std::string line = wa->deleted() ? "*" : "";
            for (size_t i = 0; i < fields.size(); ++i)
                line += (i ? "|" : "") + xb::trimBlanks(wa->fieldGet(wa->fieldPos(fields[i])).toStr());
            out.push_back(line);
        }
        return out;
    }
    static std::string table() { return zem::GenFname("AUFTRAG", Value("M"), Value("D")); }
    // The last argument turns the table's file name into that of its archive; the other arguments
    // must match those in table().
    static std::string archive() { return zem::GenFname("AUFTRAG", Value("M"), Value("D"), true); }

    // The list window T71 over AUFTRAG (or another table of orders, of directory kind dirKind) with the
    // columns Nummer and Name; its alias is AUFTRAG.
    void openList(const char* file = "AUFTRAG", const char* dirKind = "M", const char* fileKind = "D")
    {
        // The alias is AUFTRAG whichever file is opened, so go, track and deletedHistory work
        // unchanged for AUFTRD or AUFTRC.
        ASSERT_TRUE(zem::NeUse(Value(file), Value("AUFTRAG"), Value(dirKind), Value(fileKind)));
        zem::GuiOpen o;
        o.titel = Value("Aufträge");
        o.profil = Value(kList);
        o.disp = Value(true);
        o.ualias = Value("AUFTRAG");
        o.statASize = Value::array({Value(560), Value(300)});
        o.statPos = Value::array({Value(10), Value(10)});
        list = zem::GuiStdOPen(o);
        // A close request to the list does nothing; the window goes away only when closeWindows
        // destroys it.
        list->setSlot("close", Value(xb::makeBlock([](xb::Args) { return Value(); })));
        zem::ZemMskNew(*list, Value(), Value(), Value("KNL"), Value("AUFTRAG"));
        zem::TbNewArgs t;
        t.tbProNr = Value(kHistoryBrowse);
        t.alias = Value("AUFTRAG");
        t.file = Value(file);
        t.rights = Value("KNL");
        parent = XbpZemBrowse::of(zem::ZemTbNew(*list, t));
        ASSERT_TRUE(parent);
        const Value defs = Value::array({Value::array({Value("NR"), Value(""), Value("Nummer")}),
                                         Value::array({Value("NAME"), Value(""), Value("Name")})});
        // The column definitions are needed twice: as memo text in the browse's setting and as an
        // array for generating the columns.
        parent->m(TB::TbActCols) = Value(zem::AtoMemo(defs));
        parent->TbGenColumns(Value::array({defs}), Value(true));
        parent->TBShowAtStart();
        // Leaves the list on its first order, Dorn. Tests that call track without a go before it
        // rely on this.
        dbe::DbSelectArea("AUFTRAG");
        dbe::DbGoTop();
        drain();
    }
    void go(uint32_t rec)
    {
        // Moving the work area directly tells no window about it, so the list's display blocks are
        // run by hand afterwards. The tracking window hangs on one of these blocks and would
        // otherwise keep showing the former record.
        dbe::areaByAlias("AUFTRAG")->goTo(rec);
        // The list shows another record: its display blocks run.
        zem::ZemMasken::find(Value(kList))->ZemExeDispCodeBlocks();
    }
    void track() { zem::TbTrackobj(Value("AUFTRAG"), Value(list->self()), Value(kList), Value(parent->self())); drain(); }
    // The alias stays AUFTRAG, while file tells the history which table's archive to open.
    void deletedHistory(const char* file = "AUFTRAG")
    {
        zem::TbDelhistorieobj(Value("AUFTRAG"), Value(list->self()), Value(kList), Value(parent->self()), Value(file));
        drain();
    }
    // The restore button of the open deletion history.
    static std::shared_ptr<xbp::XbpPushButton> restoreButton()
    {
        // The button is found by its tool tip among the browse's additional controls. The result
        // is null when the window is not open or has no such button, so callers must check it.
        auto b = XbpZemBrowse::of(zem::MskGetTb(Value(std::string(kList) + "151")));
        if (!b || !b->m(TB::TBAddArr).isArray())
            return nullptr;
        for (const Value& c : b->m(TB::TBAddArr).asArray().items)
            if (auto p = std::dynamic_pointer_cast<xbp::XbpPushButton>(xbp::partFromValue(c));
                p && p->toolTipText() == "wiederherstellen")
                return p;
        return nullptr;
    }
    // What `oxatool dbf check FILE` says of a table file, and its exit status (0: sound).
    static std::pair<int, std::string> oxatoolCheck(const std::string& path)
    {
        // The process id in the name keeps test programs running side by side from overwriting
        // each other's output. The file is needed because std::system hands back only a status,
        // not the text.
        const fs::path out = fs::temp_directory_path() / ("histories_check_" + std::to_string(::getpid()) + ".txt");
        const std::string command = std::string(OXATOOL) + " dbf check '" + path + "' > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(out);
        // The status from std::system is a wait status and has to be decoded to get the exit code.
        // -1 stands for a command that did not end by a normal exit.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }
    // The records the history browse shows, "AKTION|CHANGES".
    static std::vector<std::string> shownRows(const std::string& mask, const char* first, const char* second)
    {
        std::vector<std::string> out;
        // Walks the browse's own work area and skips rows that TBCheckEof puts outside the
        // browse's range. Afterwards that area stands at its end, so a caller that goes on to use
        // the current row must first call TBGOTop.
        auto b = XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
        if (!b)
            return {"no browse"};
        dbe::WorkArea* wa = dbe::areaByAlias(b->alias());
        const int keep = dbe::Select();
        dbe::DbSelectArea(b->alias());
        for (b->TBGOTop(); !wa->eof(); wa->skip(1))
            if (!b->TBCheckEof())
                out.push_back(xb::trimBlanks(dbe::FieldGet(first).toStr()) + "|" + xb::trimBlanks(dbe::FieldGet(second).toStr()));
        dbe::DbSelectArea(keep);
        return out;
    }
    // Counts instead of looking up, so a second window under the same name shows as 2 and not as a
    // successful find.
    static size_t masksNamed(const std::string& name)
    {
        size_t n = 0;
        for (const auto& rec : zem::ZemMasken::GetMAskArr())
            n += rec->name() == name;
        return n;
    }
    // The archive row of a record as NeDelete writes it, with the record's reference.
    static void archiveRow(const char* name, const char* ref)
    {
        // Writes straight into the archive without deleting anything, which allows references that
        // a real deletion would not produce. All rows get the same NR; tests tell them apart by
        // name and reference.
        const int keep = dbe::Select();
        ASSERT_TRUE(zem::NeUse(Value(archive()), Value("ARCHFILL")));
        ASSERT_TRUE(zem::NeAppend(Value("ARCHFILL"), Value(), Value(), Value(false), Value(false)));
        dbe::FieldPut("NAME", Value(name));
        dbe::FieldPut("NR", Value("000009"));
        dbe::FieldPut("DATAREFNR", Value(ref));
        dbe::FieldPut("DELETUSER", Value("MEIER"));
        EXPECT_TRUE(zem::NeCommit(Value("ARCHFILL")));
        zem::NeUnlock(Value("ARCHFILL"));
        zem::NeUse(Value(), Value("ARCHFILL"));
        dbe::DbSelectArea(keep);
    }

    // Declared first and therefore destroyed last, after the window and browse pointers below have
    // let go.
    oxa::test::TempDir temp;
    zem::MessageBoxFn previousBox;
    // Ids of the boxes in the order they appeared. It grows over the whole test unless cleared, so
    // an expected list covers everything since the last clear.
    std::vector<int> shown;
    int restoreAnswer = 1;
    std::shared_ptr<zem::XbpZemDialog> list;
    std::shared_ptr<XbpZemBrowse> parent;
};

TEST_F(Histories, TrackingFollowsTheListsRecordInOneWindow)
{
    openList();
    track();
    const std::string mask = std::string(kList) + "150";
    auto window = zem::XbpZemDialog::of(zem::MskGet(Value(mask)));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "Tracking");
    // Of the four seeded rows only the first two carry reference 901, that of Dorn; the third
    // belongs to 902 and the fourth to another table.
    EXPECT_EQ(shownRows(mask, "AKTION", "CHANGES"), (std::vector<std::string>{"N|angelegt", "K|Dorn"}));
    auto b = XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->proNr(), 150);
    EXPECT_FALSE(b->m(TB::TbAutoRefresh).toBool());
    EXPECT_EQ(b->colCount(), 9) << "the standard columns of the change history";
    savePicture(window, "tracking");

    go(2);
    EXPECT_EQ(shownRows(mask, "AKTION", "CHANGES"), (std::vector<std::string>{"N|angelegt"}));
    go(3);
    EXPECT_TRUE(shownRows(mask, "AKTION", "CHANGES").empty()) << "a record without history of its own";

    const size_t before = zem::ZemMasken::GetNumberMasks();
    track();
    EXPECT_EQ(zem::ZemMasken::GetNumberMasks(), before) << "no second window";
    EXPECT_EQ(masksNamed(mask), 1u);
    // The second call must not cut the window off from the list: it still has to follow back to
    // Dorn and his two rows.
    go(1);
    EXPECT_EQ(shownRows(mask, "AKTION", "CHANGES").size(), 2u);

    // Closing removes the window, its table and the display block on the list.
    window->callSlot("close", Value(), Value());
    drain();
    EXPECT_EQ(masksNamed(mask), 0u);
    // A display block left behind would run on the list's next move against a window that is gone.
    // The go after this check makes such a move.
    EXPECT_TRUE(zem::ZemMasken::find(Value(kList))->items(MK::ZemDispCodeblocks).empty());
    go(2);
    EXPECT_TRUE(shown.empty());
}

TEST_F(Histories, TrackingWithoutACurrentRecordOpensNothing)
{
    openList();
    dbe::WorkArea* wa = dbe::areaByAlias("AUFTRAG");
    // One skip beyond the last record puts the work area at end of file, where there is no record
    // whose history could be shown.
    wa->goBottom();
    wa->skip(1);
    ASSERT_TRUE(wa->eof());
    track();
    EXPECT_EQ(shown, (std::vector<int>{zem::msg::NoRecordToTrack}));
    EXPECT_EQ(masksNamed(std::string(kList) + "150"), 0u);
}

TEST_F(Histories, DeleteArchiveRestoreKeepsTheReference)
{
    openList();
    go(1);
    ASSERT_TRUE(parent->TbrecDelete());
    // Deleting only marks the record: Dorn keeps place 1 in the table, and a copy with the
    // deleting user stands in the archive.
    EXPECT_EQ(records(table()), (std::vector<std::string>{"*Dorn|0000000901", "Berg|0000000902", "Lind|0000000903"}));
    EXPECT_EQ(records(archive(), {"NAME", "DATAREFNR", "DELETUSER"}), (std::vector<std::string>{"Dorn|0000000901|DEMO"}));

    deletedHistory();
    const std::string mask = std::string(kList) + "151";
    auto window = zem::XbpZemDialog::of(zem::MskGet(Value(mask)));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "Löschhistorie");
    auto b = XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->proNr(), 151);
    std::vector<std::string> headings;
    for (int i = 1; i <= b->colCount(); ++i)
        headings.push_back(b->getColumn(i)->heading()->getCell(1).toStr());
    EXPECT_EQ(headings, (std::vector<std::string>{"Nummer", "Name", "gelöscht am", "um", "gelöscht von"}));
    auto restore = restoreButton();
    ASSERT_TRUE(restore);
    savePicture(window, "deletion_history");

    // Declined: nothing changes.
    restoreAnswer = 2;
    restore->callSlot("activate", Value(), Value());
    EXPECT_EQ(records(archive()), (std::vector<std::string>{"Dorn|0000000901"}));
    restoreAnswer = 1;
    restore->callSlot("activate", Value(), Value());
    // Restoring appends a new record instead of removing the old mark. The table grows from three
    // to four, and records 1 and 4 share reference 901, one deleted and one live.
    EXPECT_EQ(records(table()), (std::vector<std::string>{"*Dorn|0000000901", "Berg|0000000902", "Lind|0000000903",
                                                          "Dorn|0000000901"}));
    EXPECT_EQ(records(table(), {"NEWUSER", "CHANGEUSER"}).back(), "DEMO|");
    EXPECT_EQ(records(archive()), (std::vector<std::string>{"*Dorn|0000000901"})) << "no second archive copy";
    // The deletion gives the "L" row and the accepted restore the "R" row, both under the kept
    // reference. The declined attempt leaves no trace.
    EXPECT_EQ(newHistory(), (std::vector<std::string>{"L|gelöscht|0000000901", "R|Wiederhergestellt|0000000901"}));
    EXPECT_EQ(shown, (std::vector<int>{115, zem::msg::RestoreQuestion, zem::msg::RestoreQuestion}));

    // An empty archive list: the button does nothing.
    shown.clear();
    // The archive's only row is now marked as deleted, so there is nothing to restore and not even
    // the question appears.
    restore->callSlot("activate", Value(), Value());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(records(table()).size(), 4u);

    // A second call brings the window forward.
    deletedHistory();
    EXPECT_EQ(masksNamed(mask), 1u);
}

// A record deleted from a table of any directory kind (client, client group apart from its client, data
// root, system, configuration) is archived beside its table, shown by its deletion history and restored
// from there; table and archive stay sound for `oxatool dbf check`.
TEST_F(Histories, RestoreFromTheDeletionHistoryInEveryDirectoryKind)
{
    // The client group's tables lie in a folder of their own once the group differs from the client.
    ZemDef().set(ZD::Gruppe, Value("G0001"));
    // With the new group, GenFname leads to another folder for kind "G". The table is therefore
    // created there and given its two orders before the list can open it.
    std::string why = zem::UtHandle(Value(), "Dstrucd", "AUFTRG", Value(), false, true);
    ASSERT_EQ(why, "");
    ASSERT_TRUE(zem::appendRows(zem::GenFname("AUFTRG", Value("G")),
                                {{{"NR", "000001"}, {"NAME", "Dorn"}}, {{"NR", "000002"}, {"NAME", "Berg"}}}, why))
        << why;
    // The fields to compare differ because only AUFTRAG's rows were given a DATAREFNR. The typ has
    // to agree with the dictionary entry, "C" for the configuration table.
    struct Case {
        const char* kind;
        const char* file;
        const char* typ;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"M", "AUFTRAG", "D", {"NAME", "DATAREFNR"}},
        {"G", "AUFTRG", "D", {"NAME"}},
        {"D", "AUFTRD", "D", {"NAME"}},
        {"S", "AUFTRS", "D", {"NAME"}},
        {"C", "AUFTRC", "C", {"NAME"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = zem::GenFname(c.file, Value(c.kind), Value(c.typ));
        const std::string archive = zem::GenFname(c.file, Value(c.kind), Value(c.typ), true);
        ASSERT_TRUE(fs::exists(path)) << path;
        ASSERT_TRUE(fs::exists(archive)) << "the dictionary makes the archive beside the table: " << archive;
        // The first record as text before deletion, such as "Dorn|0000000901" for AUFTRAG or
        // "Dorn" for the others. The later checks expect it with "*" in the table, plain in the
        // archive, and then the other way round.
        const std::string kept = records(path, c.fields).front();

        openList(c.file, c.kind, c.typ);
        // Makes sure the list works on the very file that the checks below read from disk.
        ASSERT_EQ(dbe::areaByAlias("AUFTRAG")->path(), dbe::resolveTableFile(path));
        go(1);
        shown.clear();
        ASSERT_TRUE(parent->TbrecDelete()) << ::testing::PrintToString(shown);
        EXPECT_EQ(records(path, c.fields).front(), "*" + kept);
        ASSERT_EQ(records(archive, c.fields), std::vector<std::string>{kept}) << "archived beside its table";
        EXPECT_EQ(records(archive, {"DELETUSER"}), std::vector<std::string>{"DEMO"});

        deletedHistory(c.file);
        auto restore = restoreButton();
        ASSERT_TRUE(restore) << "the deletion history shows the archive";
        EXPECT_EQ(shownRows(std::string(kList) + "151", "NR", "NAME"), std::vector<std::string>{"000001|Dorn"});
        // shownRows has left the archive's work area at its end, and the button restores the
        // current row, so the browse goes back to its first one.
        XbpZemBrowse::of(zem::MskGetTb(Value(std::string(kList) + "151")))->TBGOTop();
        restore->callSlot("activate", Value(), Value());
        EXPECT_EQ(shown, (std::vector<int>{115, zem::msg::RestoreQuestion}));
        const auto rows = records(path, c.fields);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back(), kept) << "restored";
        EXPECT_EQ(records(archive, c.fields), std::vector<std::string>{"*" + kept}) << "taken from the archive";
        // Closes the files before another program checks them, and clears the masks so the next
        // round can register T71 again.
        closeWindows();

        for (const std::string& file : {path, archive}) {
            const auto [status, text] = oxatoolCheck(file);
            EXPECT_EQ(status, 0) << file << ":\n" << text;
        }
    }
}

// A table from which nothing was deleted yet has no archive file: its history is empty, said by a message,
// whether the list knows its table by name or with its folder. The entry is offered only with an archive,
// looked for where the history opens it.
TEST_F(Histories, ATableWithoutArchiveHasAnEmptyHistory)
{
    openList();
    const std::string mask = std::string(kList) + "151";
    const std::string aside = archive() + ".aside";
    struct Case {
        const char* name;
        Value table;
    };
    const Case cases[] = {
        {"by name", Value("AUFTRAG")},
        {"with its folder", Value(table())},
        {"in lower case with its folder", Value(fs::path(table()).parent_path().string() + "/auftrag.dbf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Renaming stands in for a table whose archive was never made. The list stays open over
        // all rounds, since it holds the table and not the archive.
        fs::rename(archive(), aside);
        shown.clear();
        EXPECT_FALSE(zem::deleteLogOffered(kHistoryBrowse, c.table, false));
        zem::TbDelhistorieobj(Value("AUFTRAG"), Value(list->self()), Value(kList), Value(parent->self()), c.table);
        drain();
        EXPECT_EQ(shown, (std::vector<int>{zem::msg::NoDeletedRecords}));
        EXPECT_EQ(masksNamed(mask), 0u) << "no window";
        // The refused history must not close or replace the work area that the list is still
        // using.
        EXPECT_TRUE(dbe::areaByAlias("AUFTRAG")) << "the list keeps its table";

        fs::rename(aside, archive());
        shown.clear();
        EXPECT_TRUE(zem::deleteLogOffered(kHistoryBrowse, c.table, false));
        zem::TbDelhistorieobj(Value("AUFTRAG"), Value(list->self()), Value(kList), Value(parent->self()), c.table);
        drain();
        EXPECT_EQ(shown, std::vector<int>{});
        ASSERT_EQ(masksNamed(mask), 1u) << "the archive's window";
        // The next round expects no T71151 mask at its start, so this window has to be closed
        // first.
        zem::XbpZemDialog::of(zem::MskGet(Value(mask)))->callSlot("close", Value(), Value());
        drain();
    }
}

TEST_F(Histories, RestoreRefusals)
{
    openList();
    archiveRow("Doppelt", "0000000902");  // the table holds 902
    archiveRow("Gesperrt", "0000000950");
    deletedHistory();
    const std::string mask = std::string(kList) + "151";
    auto b = XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
    ASSERT_TRUE(b);
    const std::string alias = b->alias();
    // Puts the archive on a given record and calls the restore function directly, without the
    // button, so each refusal can be aimed at one row.
    auto restore = [&](uint32_t rec) {
        dbe::areaByAlias(alias)->goTo(rec);
        zem::TbDelRecallhistorie(Value(b->self()), Value(alias), Value(parent->self()), Value("AUFTRAG"));
    };
    restore(1);
    // The question comes first; the reference is compared with the table only after the answer,
    // and 902 is already held by Berg.
    EXPECT_EQ(shown, (std::vector<int>{zem::msg::RestoreQuestion, zem::msg::RestoreDuplicate}));

    // The second row held by another work area (another station).
    {
        // The lock is held by a different work area on the same file, so the restore cannot get
        // row 2 for itself. The former area is reselected so that the restore starts from the same
        // selection as before.
        const int keep = dbe::Select();
        ASSERT_TRUE(dbe::DbUseArea(true, "", archive(), "OTHER", true, false));
        ASSERT_TRUE(dbe::DbGoto(2));
        ASSERT_TRUE(dbe::DbRLock());
        dbe::DbSelectArea(keep);
    }
    shown.clear();
    restore(2);
    EXPECT_EQ(shown, (std::vector<int>{zem::msg::RestoreQuestion, zem::msg::ArchiveRowLocked}));
    // A refusal changes nothing: no order is added, both archive rows stay unmarked and no history
    // row is written.
    EXPECT_EQ(records(table()).size(), 3u);
    EXPECT_EQ(records(archive()), (std::vector<std::string>{"Doppelt|0000000902", "Gesperrt|0000000950"}));
    EXPECT_TRUE(newHistory().empty());

    // Freed again, it is restored.
    dbe::DbSelectArea("OTHER");
    // Closing the area also gives up its record lock. The same row is then restored with the
    // question alone, which shows that the lock was the only obstacle.
    dbe::DbCloseArea();
    shown.clear();
    restore(2);
    EXPECT_EQ(shown, (std::vector<int>{zem::msg::RestoreQuestion}));
    EXPECT_EQ(records(table()).back(), "Gesperrt|0000000950");
}

}  // namespace
