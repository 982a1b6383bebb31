/*
 * Tests how a mask window opens and closes: where it is placed, what its window record in USERDEF
 * keeps, and how table position, sort order, titles, menus and focus follow from it. The geometry
 * calculation is tested alone as a table of cases. The other tests open real windows through the
 * fixture, change something, close them with Destroy, then read the stored row back or open the
 * profile again. They share the customer table under the alias KUNDEN, whose record and order are
 * deliberately moved between steps so that a restored position can be told from one left over.
 */
#include "WFUNX/mask/tests/maskfixture.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/upcalls.h"
#include "platform/dbe/order.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"

#include <future>
#include <thread>

namespace masktest {
namespace {

using zem::GuiOpen;
using zem::StoredGeometry;
using zem::ZM;

// Puts position and size into one string, so that a failed comparison shows all four numbers at
// once.
std::string show(xb::xbp::XbPoint p, xb::xbp::XbSize s)
{
    return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(s.w) + "x" + std::to_string(s.h);
}

// The cases fix the precedence: a fixed record keeps its stored position whatever else is asked,
// then a given position wins over centring, and centring over the stored position. A given size
// replaces the stored one even when fixed.
TEST(OpeningGeometry, CasesOnAUsableScreenOf1024x738)
{
    const Value screen = pair(1024, 738);
    struct Case {
        const char* what;
        // Written in the order record present, width, height, x, y, fixed: {true, 400, 300, 100,
        // 200, false} yields "100,200 400x300". An empty one stands for a profile without a
        // record.
        StoredGeometry stored;
        bool center;
        // NIL in either means the caller gave none, so the stored or centred value applies.
        Value statASize, statPos;
        const char* expected;  // "x,y wxh"
    } cases[] = {
        {"first opening: half the screen, centred", {}, true, {}, {}, "256,184 512x369"},
        {"stored, not centred", {true, 400, 300, 100, 200, false}, false, {}, {}, "100,200 400x300"},
        {"x 1000 > 1024 - 25 goes back to 25", {true, 400, 300, 1000, 200, false}, false, {}, {}, "25,200 400x300"},
        {"x 999 stays", {true, 400, 300, 999, 200, false}, false, {}, {}, "999,200 400x300"},
        {"y 689 > 738 - 50 goes back to 25", {true, 400, 300, 100, 689, false}, false, {}, {}, "100,25 400x300"},
        {"y 688 stays", {true, 400, 300, 100, 688, false}, false, {}, {}, "100,688 400x300"},
        {"a low window keeps its y", {true, 400, 25, 100, 700, false}, false, {}, {}, "100,700 400x25"},
        {"height 26 does not", {true, 400, 26, 100, 700, false}, false, {}, {}, "100,25 400x26"},
        {"width 20 becomes 999", {true, 20, 20, 100, 200, false}, false, {}, {}, "100,200 999x20"},
        {"fixed: nothing corrected", {true, 20, 300, 1000, 700, true}, false, {}, {}, "1000,700 20x300"},
        {"fixed: centring ignored", {true, 400, 300, 100, 200, true}, true, {}, {}, "100,200 400x300"},
        {"fixed: given position ignored", {true, 400, 300, 100, 200, true}, false, {}, pair(5, 6), "100,200 400x300"},
        {"fixed: given size used", {true, 400, 300, 100, 200, true}, false, pair(50, 60), {}, "100,200 50x60"},
        {"centred in the stored size", {true, 400, 300, 100, 200, false}, true, {}, {}, "312,219 400x300"},
        {"centred in the given size", {true, 400, 300, 100, 200, false}, true, pair(200, 100), {}, "412,319 200x100"},
        {"centred but a position given", {true, 400, 300, 100, 200, false}, true, {}, pair(7, 8), "7,8 400x300"},
        {"given position and size", {true, 400, 300, 100, 200, false}, false, pair(50, 60), pair(7, 8), "7,8 50x60"},
    };
    for (const auto& c : cases) {
        // Centring uses the size that finally applies: 400x300 gives x (1024 - 400) / 2 = 312 and
        // y (738 - 300) / 2 = 219, while a given 200x100 gives 412 and 319.
        auto g = zem::ZemOpeningGeometry(screen, c.stored, c.center, c.statASize, c.statPos);
        EXPECT_EQ(show(g.pos, g.size), c.expected) << c.what;
    }
    // An empty array carries no width or height, so 600 x 400 stands in: half of it is 300x200,
    // and centring that leaves 150 and 100.
    auto g = zem::ZemOpeningGeometry(Value::array(), {}, true, {}, {});
    EXPECT_EQ(show(g.pos, g.size), "150,100 300x200") << "no usable screen size: 600 x 400";
}

// Adds the open customer table to the fixture, with helpers that read and set its record and order
// through the alias, independent of the selected work area.
class Opening : public MaskFixture {
protected:
    void SetUp() override
    {
        MaskFixture::SetUp();
        ASSERT_TRUE(zem::NeUse(Value("Kunden"), Value("KUNDEN")));
    }
    static uint32_t record() { return dbe::areaByAlias("KUNDEN")->recNo(); }
    static std::string order()
    {
        // The alias must be open: the area pointer is dereferenced unchecked. An area without a
        // focused order yields an empty string.
        dbe::WorkArea& wa = *dbe::areaByAlias("KUNDEN");
        auto* layer = dbe::OrderLayer::of(wa);
        return layer->focus() ? layer->orderName(layer->focus()) : "";
    }
    static void position(uint32_t rec, const char* tag)
    {
        dbe::WorkArea& wa = *dbe::areaByAlias("KUNDEN");
        auto* layer = dbe::OrderLayer::of(wa);
        // The order is focused before the record is chosen; DbGoto goes by record number, so the
        // same row is reached under either tag.
        layer->setFocus(wa, layer->orderByName(tag));
        // DbGoto acts on the selected area, so KUNDEN is selected for the call and the earlier
        // selection put back; otherwise the helper itself would change the state the window is
        // opened in.
        int previous = dbe::Select();
        dbe::DbSelectArea("KUNDEN");
        dbe::DbGoto(rec);
        dbe::DbSelectArea(previous);
    }
};

// A profile without a record gets one at opening, and a second opening must find that record
// instead of appending another.
TEST_F(Opening, FirstOpeningMakesTheRecordAndCentresTheWindow)
{
    auto d = open(named("2000", "  Kunden  ", "KUNDEN"));
    ASSERT_TRUE(d && d->isCreated());
    // The new record holds the half-screen size but 25,25 as position: the centred place is not
    // written by the opening.
    EXPECT_EQ(row("2000", {"AX", "AY", "PX", "PY"}), "512.00|369.00|25.00|25.00");
    // Half of 1024x738 is 512x369; the rest is halved again, (738 - 369) / 2 = 184.5, and cut to
    // 184.
    EXPECT_EQ(show(d->currentPos(), d->currentSize()), "256,184 512x369");
    EXPECT_EQ(d->getTitle(), "Kunden");
    EXPECT_EQ(d->m(ZM::MainTitle).toStr(), "Kunden");
    EXPECT_EQ(d->maske(), "2000");
    EXPECT_EQ(d->m(ZM::ObjAlias).toStr(), "KUNDEN");
    EXPECT_FALSE(d->m(ZM::Indexscope).toBool());
    EXPECT_NE(d->name(), 0);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->hasProfile());
    // Two openings, one record.
    d->Destroy();
    open(named("2000", "Kunden", "KUNDEN"))->Destroy();
    EXPECT_EQ(profileRows({"AX"}).size(), 1u);
}

TEST_F(Opening, MoveResizeCloseAndReopen)
{
    auto d = open(named("2000", "Kunden", "KUNDEN"));
    // The close takes the table alias from the third element of cargo; without it neither record
    // nor index would be stored.
    d->cargo = Value::array({Value(1), Value(1), Value("KUNDEN")});
    // The blanks are there on purpose: the stored row shows the index title trimmed and also
    // appended to the window title after a slash.
    d->m(ZM::IndexTitle) = Value(" Name ");
    d->setPosAndSize({100, 150}, {600, 400});
    drain();
    position(3, "NAME");
    d->Destroy();
    EXPECT_FALSE(d->isCreated());
    EXPECT_EQ(row("2000", {"AX", "AY", "PX", "PY", "RECORD", "INDEX", "TITEL", "INDEXTITEL"}),
              "600.00|400.00|100.00|150.00|3.00|NAME|Kunden/Name|Name");

    // Moves the table off record 3 and order NAME, so the checks below can only hold if the
    // opening restores both from the record.
    position(1, "KUNR");
    auto again = open(named("2000", "", "KUNDEN"));
    EXPECT_EQ(show(again->currentPos(), again->currentSize()), "100,150 600x400");
    EXPECT_EQ(record(), 3u);
    EXPECT_EQ(order(), "NAME");
    EXPECT_EQ(again->getTitle(), "Kunden/Name") << "no title given: the stored one";
    EXPECT_EQ(again->m(ZM::IndexTitle).toStr(), "Name");
}

// The close decides for each coordinate: an unusable x or y leaves that stored value alone while
// the other one and the size are still saved. A minimised window saves none of the four.
TEST_F(Opening, WhatTheCloseKeepsOfTheGeometry)
{
    struct Case {
        const char* what;
        xb::xbp::XbPoint pos;
        bool minimise;
        const char* expected;
    } cases[] = {
        {"normal", {100, 150}, false, "600.00|400.00|100.00|150.00"},
        // The window system keeps a frame inside the screen's left and top edges; y 0 is the bottom edge.
        {"y 0 keeps the stored y", {100, 0}, false, "600.00|400.00|100.00|50.00"},
        {"beyond the usable width", {1024, 300}, false, "600.00|400.00|40.00|300.00"},
        {"minimised: nothing", {100, 150}, true, "300.00|200.00|40.00|50.00"},
    };
    for (const auto& c : cases) {
        // Every round starts from the same stored 300x200 at 40,50, so a 40 or 50 in the result
        // means the value was kept, not written by an earlier case.
        setProfile("2000", {{"AX", Value(300)}, {"AY", Value(200)}, {"PX", Value(40)}, {"PY", Value(50)}});
        auto d = open(named("2000", "Kunden"));
        // Hidden: a shown window the program puts over the screen's edge comes back onto the screen.
        d->hide();
        d->setPosAndSize(c.pos, {600, 400});
        // The events of the resize are worked off before the close reads the window's geometry.
        drain();
        if (c.minimise) {
            d->setFrameState(1);
            drain();
        }
        d->Destroy();
        EXPECT_EQ(row("2000", {"AX", "AY", "PX", "PY"}), c.expected) << c.what;
    }
}

TEST_F(Opening, FixedProfileKeepsItsGeometry)
{
    // A place inside the screen (800 wide offscreen): one beyond it would be brought inside.
    setProfile("2000", {{"AX", Value(300)}, {"AY", Value(200)}, {"PX", Value(450)}, {"PY", Value(50)},
                        {"FIX", Value("J")}});
    // Centring and a position are both requested here, and the fixed record must override them.
    GuiOpen o = named("2000", "Kunden", "KUNDEN");
    o.center = Value(true);
    o.statPos = pair(5, 5);
    auto d = open(o);
    EXPECT_EQ(show(d->currentPos(), d->currentSize()), "450,50 300x200");
    // Equal minimum and maximum sizes, along with the missing maximise button, are what stop a
    // fixed window from being resized.
    EXPECT_EQ(d->minSize, (xb::xbp::XbSize{300, 200}));
    EXPECT_EQ(d->maxSize, (xb::xbp::XbSize{300, 200}));
    EXPECT_FALSE(d->maxButton);
    // A move puts it back.
    d->setPos({400, 400});
    // The event is passed in directly, so the test does not depend on when the window system
    // reports the move.
    d->handleEvent(xb::xbe::P_Move, pair(450, 50), pair(400, 400));
    EXPECT_EQ(show(d->currentPos(), d->currentSize()), "450,50 300x200");
    // Moved again without a P_Move event, so the window is away from its place when it closes. The
    // row must still hold 450,50, whereas the record number is updated: fixing covers the geometry
    // only.
    d->setPos({400, 400});
    d->cargo = Value::array({Value(1), Value(1), Value("KUNDEN")});
    position(2, "KUNR");
    d->Destroy();
    EXPECT_EQ(row("2000", {"AX", "AY", "PX", "PY", "RECORD", "FIX"}), "300.00|200.00|450.00|50.00|2.00|J");
}

// The table position is saved only for a cargo array of exactly three elements whose last names an
// open alias, in upper or lower case. Anything else stores record 0 and an empty index.
TEST_F(Opening, CargoFormsAndTheTablePosition)
{
    position(2, "NAME");
    struct Case {
        Value cargo;
        const char* expected;
    } cases[] = {
        {Value(), "0.00|"},
        {Value("KUNDEN"), "0.00|"},
        {Value::array({Value(1), Value(1)}), "0.00|"},
        {Value::array({Value(1), Value(1), Value("KUNDEN")}), "2.00|NAME"},
        {Value::array({Value(1), Value(1), Value("kunden")}), "2.00|NAME"},
        {Value::array({Value(1), Value(1), Value("NOTOPEN")}), "0.00|"},
        {Value::array({Value(1), Value(1), Value("KUNDEN"), Value(4)}), "0.00|"},
    };
    // All rounds share one record, so the "NOTOPEN" case following two that stored 2 and NAME also
    // shows that the close clears old values instead of leaving them.
    for (const auto& c : cases) {
        auto d = open(named("2000", "Kunden"));
        d->cargo = c.cargo;
        d->Destroy();
        EXPECT_EQ(row("2000", {"RECORD", "INDEX"}), c.expected) << xb::displayValue(c.cargo);
    }
}

// A browse as Tbget hands it out, with the members the close reads.
std::shared_ptr<xb::DataObject> g_browse;
// Answers only for browse number 7, and only while a browse is set; other numbers get NIL. The
// browse is held globally because a plain function has no fixture to reach it through.
Value fnTbget(const Value& number) { return number.toNum() == 7 && g_browse ? Value(g_browse) : Value(); }

// Replaces the tbget upcall with one that hands out a plain data object, so the close can read
// browse settings without a real browse.
class BrowseProfile : public Opening {
protected:
    void SetUp() override
    {
        Opening::SetUp();
        // Setting the upcall returns the one it replaces, which TearDown needs to put back for
        // later tests.
        previous = zem::upcalls::tbget.set(fnTbget);
        // Must come before any call of set, which writes through this pointer.
        g_browse = std::make_shared<xb::DataObject>();
        set("TbGetColArr", Value(xb::makeBlock([](xb::Args) { return Value("{\"KUNR\",\"NAME\"}"); })));
    }
    void TearDown() override
    {
        // The upcall is restored before the browse is released and before the base class closes
        // the remaining windows.
        zem::upcalls::tbget.set(previous);
        g_browse.reset();
        Opening::TearDown();
    }
    static void set(const char* member, const Value& v) { g_browse->setMember(member, v); }
    decltype(zem::upcalls::tbget)::Fn previous = nullptr;
};

// One close writes two records: the window record with the browse settings, and a layout record
// under the same profile, told apart by its HEADER.
TEST_F(BrowseProfile, BrowseSettingsAndTheColumnLayoutRecord)
{
    set("TbFilterSeek", Value("Berg"));
    set("TbStdIndex", Value("NAME"));
    set("TbStdName", Value("Name"));
    set("TbStdDef", Value("UPPER(NAME)+KUNR"));
    set("TBDescend", Value(true));
    set("TbFont", Value(2));
    set("tbfont", Value(2));
    set("tbfontSize", Value(3));
    set("tbfontBold", Value(true));
    set("tbfontitalic", Value(false));
    set("TBColDefHEader", Value("Kopf"));
    auto d = open(named("2000", "Kunden", "KUNDEN"));
    d->cargo = Value::array({Value(1), Value(1), Value("KUNDEN")});
    // The second argument is the browse number; 7 makes the replaced tbget return the prepared
    // object and is stored as TBPROFIL.
    d->Destroy(Value(), Value(7));
    EXPECT_EQ(row("2000", {"RECORD", "TBPROFIL", "TBPROFILM", "TBSTDINDEX", "TBSTDNAME", "TBSTDDEF", "DESCEND",
                           "FONT", "FONTSIZE"}),
              "0.00|7.00|{\"KUNR\",\"NAME\"}|NAME|Name|UPPER(NAME)+KUNR|J|2.00|3.00")
        << "a search filter stores record 0";
    // The header was set as "Kopf" but the record is found under "KOPF", so it is stored in upper
    // case. That is why the later close with "KOPF" meets the same record.
    EXPECT_EQ(row("2000", {"TBPROFIL", "TBPROFILM"}, "KOPF"), "7.00|{\"KUNR\",\"NAME\"}");
    EXPECT_TRUE(shown.empty());

    // The next opening takes the layout and font over; the standard index wins.
    auto again = open(named("2000", "", "KUNDEN"));
    EXPECT_EQ(again->m(ZM::ZEMLAstCols).toStr(), "{\"KUNR\",\"NAME\"}");
    EXPECT_EQ(again->m(ZM::Zemtbfont).toNum(), 2);
    EXPECT_TRUE(again->m(ZM::ZemTbdescend).toBool());
    // The standard index NAME exists as an order of the table, so it is focused and no index
    // expression is left for the window to build.
    EXPECT_EQ(again->m(ZM::IndexDef).toStr(), "");
    EXPECT_EQ(order(), "NAME");

    // A second close overwrites the layout record; a key too long for the field keeps the stored one.
    set("TbStdDef", Value(std::string(120, 'K')));
    set("TbStdIndex", Value("KUNR"));
    set("TBColDefHEader", Value("KOPF"));
    // The 120-character key raises message 87, and the index name is held back together with its
    // key: KUNR is not stored beside the old expression.
    again->Destroy(Value(), Value(7));
    EXPECT_EQ(shown, std::vector<int>{87});
    EXPECT_EQ(row("2000", {"TBSTDINDEX", "TBSTDDEF"}), "NAME|UPPER(NAME)+KUNR");
    EXPECT_EQ(profileRows({"AX"}).size(), 2u) << "one window record, one layout record";
}

// Covers which stored table positions an opening applies. An expected record 1 with order KUNR
// means the table was left untouched.
TEST_F(Opening, RecordMasksAndTemporaryOrders)
{
    struct Case {
        const char* what;
        const char* profile;
        std::map<std::string, Value> stored;
        bool owned;
        uint32_t record;
        const char* order;
        Value indexDef;
    } cases[] = {
        {"list window", "2000", {{"RECORD", Value(3)}, {"INDEX", Value("NAME")}}, false, 3, "NAME", Value("")},
        {"record mask", "2000M", {{"RECORD", Value(3)}, {"INDEX", Value("NAME")}}, false, 1, "KUNR", Value("")},
        {"message box", "PM87", {{"RECORD", Value(3)}, {"INDEX", Value("NAME")}}, false, 1, "KUNR", Value("")},
        {"owned: stored record and index not read", "2001", {{"RECORD", Value(3)}, {"INDEX", Value("NAME")}}, true,
         1, "KUNR", Value("")},
        {"standard index wins",
         "2002",
         {{"RECORD", Value(2)}, {"INDEX", Value("KUNR")}, {"TBSTDINDEX", Value("name")}, {"TBSTDDEF", Value("x")}},
         false, 2, "NAME", Value("")},
        {"standard index TEMP",
         "2003",
         {{"INDEX", Value("NAME")}, {"TBSTDINDEX", Value("TEMP")}, {"TBSTDDEF", Value("upper(name)")}},
         false, 1, "KUNR", Value("UPPER(NAME)")},
        {"TEMP only as the last order", "2004", {{"INDEX", Value("TEMP")}}, false, 1, "KUNR", Value()},
        {"a record that is gone", "2005", {{"RECORD", Value(99)}}, false, 1, "KUNR", Value("")},
    };
    for (const auto& c : cases) {
        setProfile(c.profile, c.stored);
        // Undoes what the previous case did to the table, since its window and the table stay open
        // through the whole loop.
        position(1, "KUNR");
        GuiOpen o = named(c.profile, "Kunden", "KUNDEN");
        std::shared_ptr<zem::XbpZemDialog> owner;
        if (c.owned) {
            // The owner is opened without an alias, so it does not move the table before the owned
            // window is tested.
            owner = open(named("2000", "Liste"));
            o.pobj = Value(owner);
        }
        auto d = open(o);
        EXPECT_EQ(record(), c.record) << c.what;
        EXPECT_EQ(order(), c.order) << c.what;
        // Compared as display text so that NIL and an empty string stay distinct: a last order
        // TEMP leaves NIL, the other cases without an expression leave "".
        EXPECT_EQ(xb::displayValue(d->m(ZM::IndexDef)), xb::displayValue(c.indexDef)) << c.what;
        EXPECT_EQ(d->m(ZM::Indexscope).toBool(), c.owned) << c.what;
        if (c.owned) {
            EXPECT_EQ(d->owner(), owner) << c.what;
        }
    }
}

TEST_F(Opening, TitlesLookupsAndMenus)
{
    setProfile("3000", {{"TITEL", Value("Artikel/Nummer")}});
    auto last = open(named("3000"));
    EXPECT_EQ(last->getTitle(), "Artikel/Nummer");

    // A help object marks the window as a lookup, which adds " (Auswahl)" to whatever main title
    // it has.
    GuiOpen lookup = named("3001");
    lookup.helpobj = Value(std::make_shared<xb::DataObject>());
    EXPECT_EQ(open(lookup)->getTitle(), " (Auswahl)") << "also with an empty main title";
    auto d = open(lookup);
    d->m(ZM::MainTitle) = Value("Kunden");
    // Without an argument the suffix stays, as it does with true; only an explicit false drops it.
    d->ZemChangeMainTitle();
    EXPECT_EQ(d->getTitle(), "Kunden (Auswahl)");
    d->ZemChangeMainTitle(Value(true));
    EXPECT_EQ(d->getTitle(), "Kunden (Auswahl)");
    d->ZemChangeMainTitle(Value(false));
    EXPECT_EQ(d->getTitle(), "Kunden");

    // Static, so the replacement function below can reach it without a capture. It outlives the
    // test body, hence the clear before use.
    static std::vector<std::string> built;
    built.clear();
    // The function registry is shared by the whole process, so the earlier MenuCreate is kept and
    // registered again once the windows are open.
    xb::NativeFn previous = xb::findFunction("MenuCreate");
    xb::registerFunction("MenuCreate", [](xb::Args a) {
        EXPECT_GE(a.size(), 9u);
        EXPECT_TRUE(a[0].isObject() && a[8].isObject());
        built.push_back(a[1].toStr());
        return Value();
    });
    GuiOpen withMenus = named("3002", "Kunden");
    // An array leads to one MenuCreate call per entry in order, with the NIL entry skipped; the
    // plain string used next leads to a single call.
    withMenus.menu = Value::array({Value("70201"), Value(), Value("50152")});
    open(withMenus);
    withMenus.menu = Value("041");
    open(withMenus);
    xb::registerFunction("MenuCreate", previous);
    EXPECT_EQ(built, (std::vector<std::string>{"70201", "50152", "041"}));
}

TEST_F(Opening, MembersAfterCreation)
{
    auto d = open(named("2000", "Kunden"));
    EXPECT_EQ(d->className(), "XbpZemDialog");
    struct Case {
        const char* member;
        const char* value;
    } cases[] = {
        {"ZemThreads", "{}"},       {"ZemHelpObjects", "{}"},   {"ZemPicklistArr", "{}"},
        {"ZEMRealShortcuts", "{}"}, {"zemTBzwobjArr", "{}"},    {"ZemCounterSysTAsk", "{}"},
        {"ZemPicklistCheckBox", ".F."}, {"ZemAufgaben", ".F."}, {"Zemseekadvice", ".F."},
        {"ZEMTBfileExtdir", ".F."}, {"zemModalCounter", "0"},   {"ZemWindowFooterRec", "0"},
        {"ZemTbObject", "NIL"},     {"ZemSaveBlocK", "NIL"},    {"ZemTbAutostart", "NIL"},
        {"zemtbzwobj", "NIL"},      {"ZEMLAstCols", ""},        {"ZEMShortcuts", "{}"},
    };
    // Display text separates the kinds of empty start value: "{}" is an empty array, ".F." false,
    // "NIL" unset and "" an empty string.
    for (const auto& c : cases) {
        Value v;
        ASSERT_TRUE(d->getMember(c.member, v)) << c.member;
        EXPECT_EQ(xb::displayValue(v), c.value) << c.member;
    }
    // Pins the size of the member list; adding or removing a member means changing this number
    // too.
    EXPECT_EQ(int(ZM::Count), 83);
    EXPECT_FALSE(d->moveWithOwner);
    EXPECT_EQ(d->icon, 1);
    // Methods of later Parts answer by name.
    Value r;
    for (const char* m : {"ZemReadData", "ZemTbNew", "ZemClose", "ZemGenStatusRow", "INITCLASS"})
        EXPECT_TRUE(d->callMethod(m, {}, r)) << m;
    EXPECT_TRUE(xb::isFunctionRegistered("GuiStdOPen"));
    EXPECT_TRUE(xb::isFunctionRegistered("XbpZemDialog"));
}

// The cases build on each other, each starting where the last one ended: x goes 100, 99, 100 and
// then y 101, 100. Up adds to y because y counts from the bottom edge. The last code is no arrow
// and must move nothing.
TEST_F(Opening, CtrlArrowsMoveByOnePixel)
{
    GuiOpen o = named("2000", "Kunden");
    o.statPos = pair(100, 100);
    auto d = open(o);
    struct Case {
        int key;
        const char* pos;
    } cases[] = {
        {zem::keys::CtrlLeft, "99,100"}, {zem::keys::CtrlRight, "100,100"}, {zem::keys::CtrlUp, "100,101"},
        {zem::keys::CtrlDown, "100,100"}, {65581, "100,100"},
    };
    for (const auto& c : cases) {
        d->ZemSetPos(c.key);
        EXPECT_EQ(std::to_string(d->currentPos().x) + "," + std::to_string(d->currentPos().y), c.pos) << c.key;
    }
}

TEST_F(Opening, HideAndDestroyOnlyHidingKeepsTheWindow)
{
    auto d = open(named("2000", "Kunden"));
    // An alias that is not open is no obstacle: the call still answers true and hides the window.
    EXPECT_TRUE(d->ZemHide(Value("NOTOPEN")).toBool());
    EXPECT_FALSE(d->isVisible());
    d->ZemShowMask();
    EXPECT_TRUE(d->isVisible());
    // A real child control in the status member lets the test see whether closing destroys the
    // child as well as clearing the member.
    auto status = std::make_shared<xb::xbp::XbpStatic>();
    status->configure(d->drawingArea(), nullptr, {0, 0}, {100, 20});
    ASSERT_TRUE(status->create());
    d->m(ZM::ZemWindowStatus) = Value(status);
    // With a true third argument Destroy only hides: the window stays created and keeps its status
    // control. The plain call afterwards destroys both and sets the member to NIL.
    d->Destroy(Value(), Value(), Value(true));
    EXPECT_TRUE(d->isCreated());
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(d->m(ZM::ZemWindowStatus).isObject());
    d->Destroy();
    EXPECT_FALSE(d->isCreated());
    EXPECT_TRUE(d->m(ZM::ZemWindowStatus).isNil());
    EXPECT_FALSE(status->isCreated());
}

TEST_F(Opening, FocusGoesToAnOpenMessageBox)
{
    auto d = open(named("2000", "Kunden"));
    auto box = open(named("PM87", "Hinweis"));
    // Flag and object are set together: the flag says a box is open, the object says which window
    // should receive the focus instead.
    zem::ZemDef().set(zem::ZD::ZemAlertmsgopen, Value(true));
    zem::ZemDef().set(zem::ZD::ZemAlertmsgobj, Value(box));
    d->handleEvent(xb::xbe::P_SetInputFocus, Value(), Value());
    // Activation arrives through Qt's event loop, so it is waited for rather than checked at once.
    EXPECT_TRUE(waitFor([&] { return box->widget()->isActiveWindow(); }));
    zem::ZemDef().set(zem::ZD::ZemAlertmsgopen, Value(false));
    // The focus event is handled after Qt's own: a window that has lost the focus again meanwhile (here to
    // the box) does not take it back; one that holds it comes to the front.
    d->handleEvent(xb::xbe::P_SetInputFocus, Value(), Value());
    QCoreApplication::processEvents();
    EXPECT_TRUE(box->widget()->isActiveWindow());
    d->widget()->activateWindow();
    ASSERT_TRUE(waitFor([&] { return d->widget()->isActiveWindow(); }));
    d->handleEvent(xb::xbe::P_SetInputFocus, Value(), Value());
    EXPECT_TRUE(waitFor([&] { return d->widget()->isActiveWindow(); }));
}

// Another thread holds USERDEF exclusively while the window opens. The window must fall back to
// the geometry of a first opening and remember that it has no profile.
TEST_F(Opening, UserDefHeldExclusivelyGivesAUsableWindowThatSavesNothing)
{
    std::promise<void> opened, done;
    std::thread holder([&] {
        // EXPECT rather than ASSERT: an ASSERT would leave the lambda before opened is set, and
        // the main thread would wait forever.
        EXPECT_TRUE(dbe::DbUseArea(true, "", userDefPath(), "HOLD", false));
        opened.set_value();
        done.get_future().wait();
        dbe::DbCloseAll();
    });
    // Without this wait the window could open before the other thread has the file, and would then
    // get a normal record.
    opened.get_future().wait();
    auto d = open(named("2000", "Kunden"));
    ASSERT_TRUE(d && d->isCreated());
    EXPECT_EQ(show(d->currentPos(), d->currentSize()), "256,184 512x369");
    EXPECT_FALSE(d->hasProfile());
    EXPECT_EQ(d->maske(), "2000");
    done.set_value();
    // The file is free again before the window closes, so the empty result comes from the window
    // having no profile and not from a lock still in place.
    holder.join();
    d->Destroy();
    EXPECT_TRUE(profileRows({"AX"}).empty()) << "the close made no record";
}

}  // namespace
}  // namespace masktest
