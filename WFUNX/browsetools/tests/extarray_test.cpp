// The record window over an external array: its button bar by rights and menus, the paging over the
// rows, the columns read from the current row, choose mode, and the record actions on the record of the
// current cell; on a new installation with a small table of its own (EXTEST) in the window "X88".
#include "WFUNX/browsetools/extarray.h"
#include "WFUNX/browsetools/tests/profiletest.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/xbp/column.h"
#include "platform/xbp/controls.h"

#include <filesystem>

namespace {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using xb::Value;
using zem::TB;
using zem::ZD;
using zem::ZemDef;
using zem::ZM;

// Records are appended in this order, so Anton is record 1 and Emil record 5. The tests name
// records by these numbers and use 9 as one beyond the end; adding or reordering rows here changes
// their expectations.
constexpr const char* kCellDictionary = R"(@ EXTEST | Zellen Probe
F NAME      C  20   | Name | Pickname=Name
F DATAREFNR N  10   | Referenz | Pickname=Referenz
I NAME | UPPER(NAME) | Name | Feldname=NAME | Feldtyp=C | Feldlaenge=20
+ NAME=Anton | DATAREFNR=1
+ NAME=Berta | DATAREFNR=2
+ NAME=Carla | DATAREFNR=3
+ NAME=Dora | DATAREFNR=4
+ NAME=Emil | DATAREFNR=5
)";

// The browse is looked up by this number, both by the column blocks through TbExtGetColumns and by
// TbNewModusfunc. A second browse in the same test needs another number, as with 89 in
// PagingAndColumns.
constexpr int kCellBrowse = 88;
constexpr const char* kMask = "X88";

class ExtArray : public proftest::ProfileTest {
protected:
    ExtArray() : ProfileTest("oxa-extarray", "EXTEST.txt", kCellDictionary) {}

    void SetUp() override
    {
        // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
        // asked for here before the table is opened.
        ProfileTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(zem::NeUse(Value("EXTEST"), Value("EXTEST")));
        wa = dbe::areaByAlias("EXTEST");
        ASSERT_NE(wa, nullptr);
    }

    // The mask name serves as the profile and as part of the title, so a test can have a second
    // window beside the first by passing another name.
    std::shared_ptr<zem::XbpZemDialog> openWindow(const std::string& mask = kMask)
    {
        zem::GuiOpen o;
        o.titel = Value("Zellen " + mask);
        o.disp = Value(true);
        o.profil = Value(mask);
        o.ualias = Value("EXTEST");
        o.statASize = Value::array({Value(600), Value(320)});
        auto d = zem::GuiStdOPen(o);
        zem::ZemMskNew(*d);
        return d;
    }

    // TbObjectExTArr as a stored text calls it; two text columns over the row's first two elements.
    std::shared_ptr<zem::XbpZemBrowse> build(const std::shared_ptr<zem::XbpZemDialog>& d, const std::string& rights,
                                             const Value& rows, const Value& mask = Value("X88M"),
                                             int number = kCellBrowse)
    {
        // The arguments go by position, counted from 0 here. Those not set below stay nil, as if a
        // stored text had left them out.
        std::vector<Value> args(16);
        args[0] = Value(d->self());
        args[3] = Value(number);
        args[5] = Value("EXTEST");
        args[8] = Value("EXTEST");
        args[9] = mask;
        args[11] = Value(rights);
        args[14] = rows;
        auto b = zem::XbpZemBrowse::of(xb::callFunction("TbObjectExTArr", xb::Args(args)));
        // A null result goes back to the caller, which asserts on it, rather than being used for
        // the columns.
        if (!b)
            return b;
        for (int i = 1; i <= 2; ++i) {
            auto col = std::make_shared<xbp::XbpColumn>();
            // The block captures the column and the browse number by value, because it runs long
            // after the loop has ended. It finds the browse by number on each call instead of
            // holding b, so a column keeps no reference to the browse that owns it.
            col->dataLink = Value(xb::makeBlock([i, number](xb::Args) {
                return zem::TbExtGetColumns(Value(number), Value(i));
            }));
            col->setPresParam(xbp::colpp::HA_CAPTION, Value(i == 1 ? "Links" : "Rechts"));
            b->addColumn(col);
        }
        // The cells are drawn only now that both columns exist; cellText and the row position are
        // read from the stabilised display.
        b->refreshAll();
        b->forceStable();
        return b;
    }

    // Row numbers start at 1 in the texts: rows(5) ends with {"Zeile 5", "rechts 5"}, so a text
    // read back tells which row and which column it came from.
    static Value rows(int n)
    {
        std::vector<Value> out;
        for (int i = 1; i <= n; ++i)
            out.push_back(Value::array({Value("Zeile " + std::to_string(i)), Value("rechts " + std::to_string(i))}));
        return Value::array(std::move(out));
    }

    // The bar as "tip@x".
    static std::vector<std::string> bar(const zem::XbpZemBrowse& b)
    {
        // Entries that are not parts are skipped, and the order is that of TBAddArr. The x
        // position is included because it shows the gaps between button groups, which the tips
        // alone would not.
        std::vector<std::string> out;
        for (const Value& c : b.m(TB::TBAddArr).asArray().items)
            if (auto p = xbp::partFromValue(c))
                out.push_back(p->toolTipText() + "@" + std::to_string(p->currentPos().x));
        return out;
    }

    // Puts a copy of the table under the name GenFname gives for the kinds M and D. The directory
    // is created first because copy_file does not create it, and an existing copy is overwritten
    // so the call can be repeated.
    void makeArchive()
    {
        const std::string path = zem::GenFname("EXTEST", Value("M"), Value("D"), true);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(wa->path(), path, std::filesystem::copy_options::overwrite_existing);
    }

    // Found by alias and not owned by the fixture; the tests use it to place and read the record
    // pointer.
    dbe::WorkArea* wa = nullptr;
};

TEST_F(ExtArray, ButtonBarByRightsAndMenus)
{
    // These positions fit only a bar whose first group ends at 105; the other cases write theirs
    // out.
    const std::string moves = "Erster Datensatz@155,Datensatz zurück@180,Datensatz vor@205,Letzer Datensatz@230";
    struct Case {
        const char* name;
        std::string rights;
        Value mask;
        bool options, print, tracking, archive;
        std::string expected;
    };
    // Neighbouring buttons are 25 apart and a new group adds another 25: Löschen at 105 is
    // followed by Erster Datensatz at 155. The gap is kept even when the first group is empty, so
    // without rights the movement buttons start at 30 and not at 5. The order on the bar is fixed
    // and does not follow the letters: NSKL puts Kopieren before Suchen.
    const std::vector<Case> cases = {
        {"all rights, mask with M", "NSKL", Value("X88M"), false, false, false, false,
         "Neu     ALT+N@5,Kopieren@30,Suchen  ALT+S@55,Maske   ALT+M@80,Löschen ALT+L@105," + moves},
        {"K without M in the mask name", "NSKL", Value("X88"), false, false, false, false,
         "Neu     ALT+N@5,Kopieren@30,Suchen  ALT+S@55,Löschen ALT+L@80,Erster Datensatz@130,"
         "Datensatz zurück@155,Datensatz vor@180,Letzer Datensatz@205"},
        {"no rights", "", Value("X88M"), false, false, false, false,
         "Erster Datensatz@30,Datensatz zurück@55,Datensatz vor@80,Letzer Datensatz@105"},
        {"options and print menus", "L", Value("X88M"), true, true, false, false,
         "Löschen ALT+L@5,Optionen/Eigenschaften   ALT+O@55,Druckausgabe  ALT-D@80,Erster Datensatz@130,"
         "Datensatz zurück@155,Datensatz vor@180,Letzer Datensatz@205"},
        {"tracking and deletion log", "M", Value("X88M"), false, false, true, true,
         "Maske   ALT+M@5,Erster Datensatz@55,Datensatz zurück@80,Datensatz vor@105,Letzer Datensatz@130,"
         "Tracking@180,Löschprotokoll@205"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are written for every case, true or false, so that one case does not pass
        // its value on to the next.
        ZemDef().set(ZD::DoTracking, Value(c.tracking));
        ZemDef().set(ZD::DoDelhistorie, Value(c.archive));
        if (c.archive)
            makeArchive();
        auto d = openWindow();
        // The menus must be on the window before build, since the bar is put together there. An
        // empty array is enough for the button to appear.
        if (c.options)
            d->m(ZM::OptionsMenue) = Value::array();
        if (c.print)
            d->m(ZM::DruckMenue) = Value::array();
        auto b = build(d, c.rights, rows(3), c.mask);
        ASSERT_TRUE(b);
        // One joined string is compared, so a missing, extra or displaced button shows up together
        // with the whole bar.
        std::string got;
        for (const std::string& s : bar(*b))
            got += (got.empty() ? "" : ",") + s;
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(zem::XbpZemBrowse::find(Value(kCellBrowse)), b) << "the newest window holds the number";
        if (std::string(c.name) == "tracking and deletion log")
            savePicture(d, "extarray_window");
        d->destroy();
    }
}

TEST_F(ExtArray, PagingAndColumns)
{
    auto d = openWindow();
    auto b = build(d, "", rows(5));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(TB::MArkArrPos).toNum(), 1);
    struct Step {
        int from, n, moved;
    };
    // Each step is start row, wanted skip and rows really moved, over five rows. The skip is cut
    // at the ends: from 3 by 10 only 2 rows are left, and from 4 by -100 it goes back 3 to row 1.
    // The return value and the change in MArkArrPos must agree.
    for (const Step& s : std::vector<Step>{{3, 10, 2}, {1, -4, 0}, {3, -1, -1}, {5, 1, 0}, {2, 3, 3}, {4, -100, -3}}) {
        b->m(TB::MArkArrPos) = Value(s.from);
        EXPECT_EQ(zem::TbSkipExArray(s.n, *b, Value("EXTEST")), s.moved) << s.from << " by " << s.n;
        EXPECT_EQ(b->m(TB::MArkArrPos).toNum(), s.from + s.moved);
    }
    b->goBottom();
    EXPECT_EQ(zem::TbExtGetColumns(Value(kCellBrowse), Value(2)).toStr(), "rechts 5");
    b->goTop();
    EXPECT_EQ(zem::TbExtGetColumns(Value(kCellBrowse), Value(1)).toStr(), "Zeile 1");
    EXPECT_EQ(b->cellText(1, 1), "Zeile 1");
    // The movement buttons move the row, through the paging blocks.
    auto press = [&b](const char* tip) {
        for (const Value& c : b->m(TB::TBAddArr).asArray().items)
            if (auto p = xbp::partFromValue(c); p && p->toolTipText() == tip)
                p->callSlot("activate", Value(), Value());
    };
    press("Letzer Datensatz");
    EXPECT_EQ(b->m(TB::MArkArrPos).toNum(), 5);
    press("Datensatz zurück");
    EXPECT_EQ(b->m(TB::MArkArrPos).toNum(), 4);
    press("Erster Datensatz");
    press("Datensatz vor");
    EXPECT_EQ(b->m(TB::MArkArrPos).toNum(), 2);
    EXPECT_EQ(zem::TbExtGetColumns(Value(kCellBrowse), Value(1)).toStr(), "Zeile 2");
    // Position 6 lies behind the five rows, and 99 is a number without a browse. Both must give an
    // empty string and not nil, which is why identical is used.
    b->m(TB::MArkArrPos) = Value(6);
    EXPECT_TRUE(zem::TbExtGetColumns(Value(kCellBrowse), Value(1)).identical(Value("")));
    EXPECT_TRUE(zem::TbExtGetColumns(Value(99), Value(1)).identical(Value("")));

    // No rows: position 0, the work area on its phantom record, no cell has a record.
    wa->goTo(2);
    auto e = build(openWindow("X89"), "", Value::array(), Value("X89M"), 89);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->m(TB::MArkArrPos).toNum(), 0);
    EXPECT_TRUE(wa->eof());
    EXPECT_TRUE(zem::TbExtGetColumns(Value(89), Value(1)).identical(Value("")));
    e->m(TB::MArkArrRec) = Value::array();
    // Leaves the phantom record again; only from a real record can it be seen that the failed
    // lookup keeps the pointer where it was.
    wa->goTo(2);
    EXPECT_FALSE(zem::TbExtGotoRec(Value(e->self()), Value("EXTEST")));
    EXPECT_EQ(wa->recNo(), 2u);
}

TEST_F(ExtArray, EscAndChooseMode)
{
    int chosen = 0;
    auto d = openWindow();
    // The block is set before build, as is the character 13 in the rights string below.
    d->m(ZM::ZemSelectFunc) = Value(xb::makeBlock([&chosen](xb::Args) {
        ++chosen;
        return Value();
    }));
    auto b = build(d, std::string("M") + char(13), rows(2));
    ASSERT_TRUE(b);
    // Every cell stands for an existing record, so a missing record cannot be the reason why none
    // is opened.
    b->m(TB::MArkArrRec) = Value::array({Value::array({Value(2), Value(3)}), Value::array({Value(4), Value(5)})});
    wa->goTo(1);
    b->callSlot("itemSelected", Value(), Value());
    EXPECT_EQ(chosen, 1) << "choose mode chooses instead of opening the record";

    int closed = 0;
    // The counter on the close slot shows that Esc (27) asks the window to close, exactly once.
    d->setSlot("close", [&closed](const Value&, const Value&, xbp::XbpPart&) {
        ++closed;
        return Value();
    });
    b->keyboard(27);
    EXPECT_EQ(closed, 1);
}

TEST_F(ExtArray, CellRecordActions)
{
    auto d = openWindow();
    // Fifty rows are more than the window shows, so the array position and the screen line differ.
    // A lookup by screen line would then find the wrong map entry.
    auto b = build(d, "KLM", rows(50));
    ASSERT_TRUE(b);
    // Row i's left cell stands for record (i mod 5) + 1, the right one for none on even rows.
    std::vector<Value> map;
    // Row 40 gives {1, 0}: 40 mod 5 + 1 is 1, and the row is even. Row 41 gives {2, 4}: the right
    // cell is 6 - 2. Row 1 gives {2, 4} as well.
    for (int i = 1; i <= 50; ++i)
        map.push_back(Value::array({Value(i % 5 + 1), Value(i % 2 == 0 ? 0 : 6 - (i % 5 + 1))}));
    map.resize(45);  // the last rows are beyond the map
    b->m(TB::MArkArrRec) = Value::array(map);
    const Value self(b->self());
    const Value alias("EXTEST");

    b->goTop();
    // 39 steps down from row 1 end on row 40.
    for (int i = 1; i < 40; ++i)
        b->down();
    ASSERT_EQ(b->m(TB::MArkArrPos).toNum(), 40);
    EXPECT_LT(b->rowPos(), 40) << "row 40 is shown on a lower screen line";
    b->setColPos(1);
    // Record 3 is neither the expected target nor a neighbour's entry, so reaching record 1 must
    // come from the lookup.
    wa->goTo(3);
    EXPECT_TRUE(zem::TbExtGotoRec(self, alias));
    EXPECT_EQ(wa->recNo(), 1u) << "row 40 of the map, first column";
    b->setColPos(2);
    EXPECT_FALSE(zem::TbExtGotoRec(self, alias)) << "an even row's right cell stands for no record";
    EXPECT_EQ(wa->recNo(), 1u);
    // Moving down keeps column 2, so the next lookup reads the right cell of row 41.
    b->down();
    ASSERT_EQ(b->m(TB::MArkArrPos).toNum(), 41);
    EXPECT_TRUE(zem::TbExtGotoRec(self, alias));
    EXPECT_EQ(wa->recNo(), 4u) << "the other column of the row stands for another record";
    // A record number given as the third argument goes before the cell, which stands for record 4
    // here.
    EXPECT_TRUE(zem::TbExtGotoRec(self, alias, Value(5)));
    EXPECT_EQ(wa->recNo(), 5u);
    EXPECT_FALSE(zem::TbExtGotoRec(self, alias, Value(9))) << "beyond the last record";
    EXPECT_EQ(wa->recNo(), 5u);
    b->goBottom();
    EXPECT_FALSE(zem::TbExtGotoRec(self, alias)) << "row 50 is beyond the map";
    EXPECT_EQ(wa->recNo(), 5u);

    // A record deleted meanwhile counts as no record.
    b->goTop();
    b->setColPos(1);
    ASSERT_TRUE(zem::TbExtGotoRec(self, alias));
    ASSERT_EQ(wa->recNo(), 2u);
    // The record is locked before it is deleted. Deleting only marks it: the number still exists,
    // so the lookup has to test the mark and not just the range.
    ASSERT_TRUE(wa->rlock());
    ASSERT_TRUE(wa->deleteRecord());
    EXPECT_TRUE(wa->commit());
    wa->unlock();
    // Moves off the deleted record 2, so that a lookup that wrongly went there would be noticed.
    wa->goTo(3);
    EXPECT_FALSE(zem::TbExtGotoRec(self, alias));
    EXPECT_EQ(wa->recNo(), 3u);
    zem::TbExtMsKStd(Value(d->self()), Value("X88M"), self, alias);
    EXPECT_TRUE(zem::MskGet(Value("X88M")).isNil()) << "no record mask for a deleted record";
    EXPECT_EQ(wa->recNo(), 3u);
}

// Calls the function by its registered name, as a stored text would, with the browse number, the
// block and the mask name.
void newMode(const Value& block, const Value& mask)
{
    std::vector<Value> args{Value(kCellBrowse), block, mask};
    xb::callFunction("TbNewModusfunc", xb::Args(args));
}

TEST_F(ExtArray, NewModeFunction)
{
    const Value block = Value(xb::makeBlock([](xb::Args) { return Value(); }));
    newMode(block, Value("X88"));
    EXPECT_TRUE(zem::MskGetNewAlterFunc(Value("X88")).isNil()) << "no browse has the number yet";
    auto d = openWindow();
    auto b = build(d, "N", rows(1));
    ASSERT_TRUE(b);
    // A nil mask name stores nothing, even though the browse exists now. The last call stores the
    // very block it was given, under the mask name.
    newMode(block, Value());
    EXPECT_TRUE(zem::MskGetNewAlterFunc(Value("X88")).isNil()) << "no mask name";
    newMode(block, Value("X88"));
    EXPECT_TRUE(zem::MskGetNewAlterFunc(Value("X88")).identical(block));
}

}  // namespace

namespace {

// The bar's keys reach the list's own record actions: Alt+N runs the new-mode block instead of a new
// record, Alt+L deletes the cell's record, after which the cell stands for no record.
TEST_F(ExtArray, BarKeysRunTheNewModeBlockAndDeleteTheCellsRecord)
{
    makeArchive();
    auto d = openWindow();
    // The mask is X88 here and not the default X88M, because newMode below stores its block under
    // X88 and Alt+N has to find it there.
    auto b = build(d, "NL", rows(5), Value(kMask));
    ASSERT_TRUE(b);
    std::vector<Value> map;
    for (int i = 1; i <= 5; ++i)
        map.push_back(Value::array({Value(i), Value(0)}));
    b->m(TB::MArkArrRec) = Value::array(map);
    const Value self(b->self()), alias("EXTEST");
    const uint32_t records = wa->lastRec();

    int runs = 0;
    // Must come after build, since without a browse of this number the block is not stored.
    newMode(Value(xb::makeBlock([&runs](xb::Args) {
                ++runs;
                return Value();
            })),
            Value(kMask));
    b->keyboard(zem::barkey::AltN);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(wa->lastRec(), records) << "the block stands in for the new record";

    b->goTop();
    b->down();
    b->setColPos(1);
    // The pointer is put on record 5 so that the deletion of record 2 can only come from the cell
    // in row 2, column 1.
    wa->goTo(5);
    answer = 1;
    b->keyboard(zem::barkey::AltL);
    wa->goTo(2);
    EXPECT_TRUE(wa->deleted()) << "the record of row 2";
    // The map is indexed from 0 here, so [1][0] is row 2, column 1. The entry was 2 before the
    // deletion.
    EXPECT_EQ(b->m(TB::MArkArrRec)[1][0].toNum(), 0) << "its cell stands for no record now";
    wa->goTo(4);
    EXPECT_FALSE(zem::TbExtGotoRec(self, alias));
    EXPECT_EQ(wa->recNo(), 4u);

    // Deleting again on that cell touches no record.
    b->keyboard(zem::barkey::AltL);
    // Counts the marks over the whole table: a second deletion, on whichever record the pointer
    // stood, would make the sum 2.
    int deleted = 0;
    for (uint32_t r = 1; r <= records; ++r) {
        wa->goTo(r);
        deleted += wa->deleted() ? 1 : 0;
    }
    EXPECT_EQ(deleted, 1);
}

TEST_F(ExtArray, TrackingAndDeletionLogOfTheCell)
{
    // Recorders in place of the history windows.
    static std::vector<std::string>* calls;
    std::vector<std::string> seen;
    calls = &seen;
    xb::registerFunction("TbTrackobj", [](xb::Args a) {
        // Notes the record the area stands on at the moment of the call, which proves that the
        // move to the cell's record comes before the history is opened.
        auto* area = dbe::areaByAlias(xb::arg(a, 0).toStr());
        if (calls)
            calls->push_back("track " + xb::arg(a, 2).toStr() + " at " + std::to_string(area ? area->recNo() : 0));
        return Value();
    });
    xb::registerFunction("TbDelhistorieobj", [](xb::Args a) {
        if (calls)
            calls->push_back("log " + xb::arg(a, 2).toStr() + " " + xb::arg(a, 4).toStr());
        return Value();
    });
    auto d = openWindow();
    auto b = build(d, "", rows(2));
    ASSERT_TRUE(b);
    b->m(TB::MArkArrRec) = Value::array({Value::array({Value(4), Value(0)}), Value::array({Value(3), Value(9)})});
    const Value self(b->self()), alias("EXTEST"), window(d->self());
    b->goTop();
    b->setColPos(1);
    wa->goTo(1);
    zem::TbExtTrack(self, alias, window, Value("X88"));
    b->setColPos(2);
    zem::TbExtTrack(self, alias, window, Value("X88"));  // map entry 0
    EXPECT_EQ(wa->recNo(), 4u);
    // Still in column 2, so the cell is now the one with entry 9.
    b->down();
    zem::TbExtTrack(self, alias, window, Value("X88"));  // beyond the last record
    EXPECT_EQ(wa->recNo(), 4u);
    // The deletion log opens although the current cell has no valid record; it belongs to the
    // table and not to a record.
    zem::TbExtDelhistorie(self, alias, window, Value("X88"), Value("EXTEST"));
    // Four calls leave two entries: the two tracking calls on cells without a record must not
    // reach the recorder.
    EXPECT_EQ(seen, (std::vector<std::string>{"track X88 at 4", "log X88 EXTEST"}));
    // Registers the regular functions again over the recorders, so that later tests in the same
    // process do not call these.
    oxa::registerAllFunctions();
    calls = nullptr;
}

}  // namespace
