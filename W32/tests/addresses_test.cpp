// The address list on a new installation with its demo addresses (seven customers, three suppliers, three
// authors, two others; one customer is an author, one a supplier): opening, the role boxes, the pick list,
// a table another process holds, the close question, and the list without the address record mask.
#include "W32/addresses/addresslist.h"
#include "W32/tests/searchproposals.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/upcalls.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/filterplan.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/qtconvert.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <optional>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
using zem::ZM;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;


class AddressList : public w32test::Session {
protected:
    static std::shared_ptr<zem::XbpZemDialog> list() { return window("2000"); }
    static std::shared_ptr<XbpZemBrowse> browse() { return XbpZemBrowse::of(zem::MskGetTb(Value("2000"))); }
    static std::string alias()
    {
        auto l = list();
        return l ? l->cargo[2].toStr() : std::string();
    }
    static dbe::WorkArea* area() { return dbe::areaByAlias(alias()); }
    // A field of the list's current address, trimmed.
    static std::string current(const char* name)
    {
        dbe::WorkArea* wa = area();
        return wa ? xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr()) : std::string("(no list)");
    }
    void open()
    {
        xb::callFunction("Adressen", xb::Args());
        settle();
    }

    static std::shared_ptr<xbp::XbpSelectable> box(const char* caption)
    {
        auto b = browse();
        return b ? std::dynamic_pointer_cast<xbp::XbpSelectable>(
                       xbp::partFromValue(zem::listwin::barControl(Value(b), caption)))
                 : nullptr;
    }
    static std::shared_ptr<xbp::XbpStatic> filterCell()
    {
        auto l = list();
        return l ? std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(l->m(ZM::ZemStatusrowFilter))) : nullptr;
    }
    static std::string filterText()
    {
        const int previous = dbe::Select();
        dbe::DbSelectArea(alias());
        std::string text = dbe::DbFilter();
        dbe::DbSelectArea(previous);
        return text;
    }
    // The addresses the list shows, counted through the area with its filter.
    static int shownAddresses()
    {
        dbe::WorkArea* wa = area();
        if (!wa)
            return -1;
        const uint32_t keep = wa->recNo();
        int n = 0;
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            ++n;
        wa->goTo(keep);
        return n;
    }

    // The caller: a mask with one edit field whose F1 opens the address list through lookup.
    std::shared_ptr<zem::XbpGet> callerField(const char* lookup) { return Session::callerField(lookup, "Kunde :"); }
    static std::string valueOf(const std::shared_ptr<zem::XbpGet>& f) { return xb::trimBlanks(f->editBuffer()); }
    // Moves the list down until the current address holds flag "J".
    static void downTo(const char* flag)
    {
        auto b = browse();
        ASSERT_TRUE(b);
        for (int i = 0; i < 20 && current(flag) != "J"; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(current(flag), "J");
    }
};

// The pick list for supplier numbers, as the article side calls it.
Value supplierLookup(xb::Args a)
{
    w32::addresses::Adressen(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), Value("Lnr"));
    return Value();
}

TEST_F(AddressList, OpensOnceWithItsTablesRightsMenusStatusRowAndRoleBoxes)
{
    const int before = openAreas();
    open();
    auto l = list();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getTitle(), "Adressen");
    // The five tables in their slots; the address alias in the window's cargo; the towns from "C".
    expectTablesInSlots(2000, {{27, "Adressen"}, {59, "Abo", "G"}, {26, "WkUmsatz"}, {9, "Wopdeb"}, {65, "Orte", "C"}});
    EXPECT_EQ(openAreas(), before + 7) << "the five tables, the search field's own and the marks window's";
    EXPECT_EQ(zem::MskAliasget(Value(2000), Value(27)).toStr(), alias());
    // The rights of "Adressen" in the main menu, without the Enter character of a pick list.
    auto b = browse();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(TB::TBRights).toStr(), zem::GetKeyRights("50002"));
    EXPECT_EQ(b->m(TB::TBRights).toStr().find('\r'), std::string::npos);
    EXPECT_EQ(b->m(TB::TbMAske).toStr(), "2000M");
    // The menu bar: "Ansicht" with the entry that removes the role filter; no menu without entries (the
    // address actions' menus come with their screens).
    std::vector<std::string> menus;
    for (int i = 1; l->menuBar() && i <= l->menuBar()->numItems(); ++i)
        if (auto sub = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(l->menuBar()->getItem(i)[0]))) {
            menus.push_back(sub->title);
            EXPECT_GT(sub->numItems(), 0) << sub->title;
            for (int j = 1; j <= sub->numItems(); ++j) {
                auto inner = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(sub->getItem(j)[0]));
                EXPECT_TRUE(!inner || inner->numItems() > 0) << sub->title << " → " << inner->title;
            }
        }
    EXPECT_NE(std::find(menus.begin(), menus.end(), "Ans~icht"), menus.end()) << ::testing::PrintToString(menus);
    // The status row with its filter cell; the search field proposes addresses.
    ASSERT_TRUE(filterCell());
    EXPECT_TRUE(l->m(ZM::Zemseekadvice).toBool());
    // The role boxes after the bar's last button, in their order, with their tips, unticked.
    const auto& bar = b->m(TB::TBAddArr).asArray().items;
    ASSERT_GE(bar.size(), 4u);
    int x = xbp::partFromValue(bar[bar.size() - 4])->currentPos().x;
    const std::pair<const char*, const char*> boxes[] = {
        {"/K", "Filter Kunden"}, {"/L", "Filter Lieferanten"}, {"/A", "Filter Autoren"}};
    for (size_t i = 0; i < 3; ++i) {
        auto c = std::dynamic_pointer_cast<xbp::XbpSelectable>(xbp::partFromValue(bar[bar.size() - 3 + i]));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->caption, boxes[i].first);
        EXPECT_EQ(c->toolTipText(), boxes[i].second);
        EXPECT_FALSE(c->isSelected());
        EXPECT_GT(c->currentPos().x, x);
        x = c->currentPos().x;
    }

    // A second call fronts the list: one window, nothing opened twice.
    open();
    EXPECT_EQ(list(), l);
    EXPECT_EQ(openAreas(), before + 7);
    EXPECT_EQ(zem::MskAliasget(Value(2000)).arrayLen(), 5u);
    // Esc closes the list with its tables.
    press(b, Qt::Key_Escape);
    EXPECT_FALSE(list());
    EXPECT_EQ(openAreas(), before);
    EXPECT_TRUE(zem::MskAliasget(Value(2000)).isNil());
}

// Each combination of boxes, ticked by clicks and unticked again: the filter text in the order customers,
// authors, suppliers, answered by the role tags; the status cell; the list on its first address, and left
// where it stands when the last box goes.
TEST_F(AddressList, RoleBoxesFilterTheListAndMarkTheStatusRow)
{
    const struct {
        std::vector<const char*> boxes;
        const char* text;
        int shown;
    } cases[] = {
        {{"/K"}, "{|| FlagKunde='J'}", 7},
        {{"/L"}, "{|| FlagLiefer='J'}", 3},
        {{"/A"}, "{|| FlagAutor='J'}", 3},
        {{"/K", "/L"}, "{|| FlagKunde='J' .or. FlagLiefer='J'}", 9},
        {{"/K", "/A"}, "{|| FlagKunde='J' .or. FlagAutor='J'}", 9},
        {{"/L", "/A"}, "{|| FlagAutor='J' .or. FlagLiefer='J'}", 6},
        {{"/A", "/L", "/K"}, "{|| FlagKunde='J' .or. FlagAutor='J' .or. FlagLiefer='J'}", 11},
    };
    open();
    ASSERT_TRUE(list());
    const int all = shownAddresses();
    EXPECT_EQ(all, 13);
    auto b = browse();
    const QColor pink = xbp::colorFromXb(xbe::clr::PINK), white = xbp::colorFromXb(xbe::clr::WHITE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        press(b, Qt::Key_End);
        for (const char* caption : c.boxes)
            click(box(caption));
        EXPECT_EQ(filterText(), c.text);
        EXPECT_EQ(shownAddresses(), c.shown);
        auto plan = dbe::FilterPlan::make(*area(), c.text);
        ASSERT_TRUE(plan && plan->refresh(*area()));
        EXPECT_TRUE(plan->covered()) << "the role tags answer the filter";
        EXPECT_EQ(filterCell()->caption.toStr(), "Filter");
        EXPECT_EQ(filterCell()->widget()->palette().color(QPalette::Window), pink);
        const uint32_t first = area()->recNo();
        area()->goTop();
        EXPECT_EQ(area()->recNo(), first) << "the list stands on its first address";
        // Unticked one by one: the last box removes the filter and leaves the position.
        for (size_t i = 0; i + 1 < c.boxes.size(); ++i)
            click(box(c.boxes[i]));
        press(b, Qt::Key_Down);
        const uint32_t here = area()->recNo();
        click(box(c.boxes.back()));
        EXPECT_EQ(filterText(), "");
        EXPECT_EQ(shownAddresses(), all);
        EXPECT_EQ(filterCell()->caption.toStr(), "");
        EXPECT_EQ(filterCell()->widget()->palette().color(QPalette::Window), white);
        EXPECT_EQ(area()->recNo(), here);
    }

    // "Ansicht" → "Alle Adressen zeigen" removes the filter and unticks the boxes.
    click(box("/K"));
    click(box("/A"));
    auto l = list();
    std::shared_ptr<xbp::XbpMenuBase> view;
    for (int i = 1; i <= l->menuBar()->numItems(); ++i)
        if (auto sub = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(l->menuBar()->getItem(i)[0]));
            sub && sub->title == "Ans~icht")
            view = sub;
    ASSERT_TRUE(view);
    ASSERT_EQ(view->numItems(), 17)
        << "\"Alle Adressen zeigen\", the list print \"Liste\", the customer's prices and its two sales archives, "
           "the five address list prints, a separator and the six dunning letters and statements";
    EXPECT_TRUE(view->selectItem(1));
    settle();
    EXPECT_EQ(filterText(), "");
    EXPECT_FALSE(box("/K")->isSelected());
    EXPECT_FALSE(box("/A")->isSelected());
    EXPECT_EQ(filterCell()->caption.toStr(), "");

    // Closed with a box ticked and opened again: all addresses, no box ticked, an empty filter cell.
    click(box("/L"));
    press(browse(), Qt::Key_Escape);
    ASSERT_FALSE(list());
    open();
    ASSERT_TRUE(list());
    EXPECT_EQ(filterText(), "");
    EXPECT_EQ(shownAddresses(), all);
    for (const char* caption : {"/K", "/L", "/A"})
        EXPECT_FALSE(box(caption)->isSelected()) << caption;
    EXPECT_EQ(filterCell()->caption.toStr(), "");
}

// F1 in a field: the pick list with the Enter character; Enter hands back the number of the address
// current at that moment (after the end block), Esc hands back nothing; the caller waits meanwhile.
TEST_F(AddressList, PickListHandsBackTheNumberOfTheAddressCurrentAtEnter)
{
    xb::registerFunction("TestAdrLieferant", &supplierLookup);
    struct Case {
        const char* lookup;
        const char* flag;      // the list goes down to an address with this role
        const char* returned;  // the field handed back
        Qt::Key key;
    };
    const Case cases[] = {
        {"Adressen", "FLAGKUNDE", "KUNR", Qt::Key_Return},
        {"TestAdrLieferant", "FLAGLIEFER", "LNR", Qt::Key_Return},
        {"Adressen", "FLAGKUNDE", "KUNR", Qt::Key_Escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lookup) + (c.key == Qt::Key_Escape ? " Esc" : " Enter"));
        auto f = callerField(c.lookup);
        press(f, Qt::Key_F1);
        ASSERT_TRUE(list());
        EXPECT_NE(browse()->m(TB::TBRights).toStr().find('\r'), std::string::npos) << "the Enter character";
        EXPECT_FALSE(caller->isEnabled()) << "the caller waits";
        downTo(c.flag);
        press(browse(), Qt::Key_Down);
        downTo(c.flag);
        const std::string chosen = current(c.returned);
        ASSERT_FALSE(chosen.empty());
        press(browse(), c.key);
        EXPECT_FALSE(list()) << "the pick list closed";
        EXPECT_TRUE(caller->isEnabled());
        EXPECT_EQ(valueOf(f), c.key == Qt::Key_Escape ? "" : chosen);
        caller->destroy();
        settle();
    }

    // The end block runs with the address alias before the value is read; a positioning block that
    // leaves the list at end of file puts it on its first address.
    auto f = callerField("Adressen");
    std::vector<std::string> log;
    const Value endBlock(xb::makeBlock([&](xb::Args a) {
        log.push_back("end " + xb::arg(a, 0).toStr() + " " + valueOf(f));
        return Value();
    }));
    const Value toEof(xb::makeBlock([&](xb::Args a) {
        log.push_back("position " + xb::arg(a, 0).toStr());
        dbe::DbGoBottom();
        dbe::DbSkip(1);
        return Value();
    }));
    w32::addresses::Adressen(Value(f), Value(caller), toEof, Value(kCallerMask), Value(), endBlock);
    settle();
    ASSERT_TRUE(list());
    EXPECT_FALSE(area()->eof());
    const uint32_t first = area()->recNo();
    area()->goTop();
    EXPECT_EQ(area()->recNo(), first);
    const std::string chosen = current("KUNR"), a = alias();
    press(browse(), Qt::Key_Return);
    EXPECT_EQ(valueOf(f), chosen);
    EXPECT_EQ(log, (std::vector<std::string>{"position " + a, "end " + a + " "})) << "the end block before the value";
    EXPECT_TRUE(caller->isEnabled());
}

// An open list is switched into a pick list for the field and back: the same window, its title marked
// meanwhile; afterwards Enter no longer hands anything back.
TEST_F(AddressList, AnOpenListServesAsPickListAndReturnsToItsListMode)
{
    auto f = callerField("Adressen");
    open();
    auto l = list();
    ASSERT_TRUE(l);
    const std::string title = l->getTitle();
    const int areas = openAreas();
    press(f, Qt::Key_F1);
    EXPECT_EQ(list(), l) << "no second list";
    EXPECT_EQ(openAreas(), areas);
    EXPECT_NE(l->getTitle(), title) << "marked as a selection";
    EXPECT_FALSE(caller->isEnabled());
    downTo("FLAGKUNDE");
    const std::string chosen = current("KUNR");
    press(browse(), Qt::Key_Return);
    EXPECT_EQ(valueOf(f), chosen);
    ASSERT_EQ(list(), l) << "the list that was open stays open";
    EXPECT_EQ(l->getTitle(), title);
    EXPECT_TRUE(caller->isEnabled());
    // In list mode Enter hands nothing back (it opens the record mask).
    f->SetData(Value(""));
    shown.clear();
    press(browse(), Qt::Key_Return);
    EXPECT_EQ(valueOf(f), "");
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(window("2000M"));
    EXPECT_TRUE(window("2000M")->isVisible());
}

// A table of the list held exclusively by another process: no window, no table left open; a pick list
// ends at once and its caller stays usable.
TEST_F(AddressList, ATableHeldElsewhereOpensNoWindowAndLeavesTheCallerUsable)
{
    const int before = openAreas();
    oxa::test::HeldElsewhere other(zem::GenFname("Orte", Value("C"), Value("D")));
    ASSERT_TRUE(other.held());
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "pick list" : "list");
        shown.clear();
        std::shared_ptr<zem::XbpGet> f;
        if (pick) {
            f = callerField("Adressen");
            press(f, Qt::Key_F1);
        } else {
            open();
        }
        EXPECT_FALSE(list());
        EXPECT_EQ(openAreas(), before);
        EXPECT_TRUE(zem::MskAliasget(Value(2000)).isNil());
        EXPECT_FALSE(shown.empty()) << "the failed open is reported";
        if (pick) {
            EXPECT_TRUE(caller->isEnabled());
            EXPECT_FALSE(f->m(zem::GM::HelpModus).toBool()) << "the lookup ended";
        }
    }
}

// Closing with marks asks 202 (yes keeps the list open and goes to the address actions, here a stand-in);
// without marks it does not ask.
TEST_F(AddressList, ClosingWithMarksAsksFirst)
{
    const auto addressActions = zem::upcalls::addressActions.set([](const Value&) {});
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "no marks");
        open();
        ASSERT_TRUE(list());
        if (marked)
            browse()->m(TB::MArkArrTb) = Value::array({Value(1.0), Value(2.0)});
        shown.clear();
        answer = 1;
        press(browse(), Qt::Key_Escape);
        EXPECT_EQ(shown, marked ? std::vector<int>{202} : std::vector<int>{});
        EXPECT_EQ(bool(list()), marked) << "yes keeps the list open";
        if (marked) {
            answer = 2;
            press(browse(), Qt::Key_Escape);
            EXPECT_FALSE(list());
            open();
            EXPECT_EQ(browse()->m(TB::MArkArrTb).arrayLen(), 0u) << "the marks are gone";
            press(browse(), Qt::Key_Escape);
        }
    }
    zem::upcalls::addressActions.set(addressActions);
}

// Without the address record mask the list still works; Enter, "Neu" and "Kopieren" say why nothing
// opens and append nothing.
TEST_F(AddressList, WithoutTheRecordMaskEditingNewAndCopySayWhy)
{
    // An installation without the record mask and the customer groups (the next case's set-up registers
    // them again).
    xb::registerFunction("AdressenM", nullptr);
    xb::registerFunction("WEnterKgruppen", nullptr);
    ASSERT_FALSE(xb::isFunctionRegistered("AdressenM"));
    open();
    ASSERT_TRUE(list());
    const uint32_t records = area()->lastRec();
    shown.clear();
    press(browse(), Qt::Key_Return);
    press(browse(), Qt::Key_N, Qt::AltModifier);
    click(xbp::partFromValue(zem::listwin::barControl(Value(browse()), "Kopieren")));
    click(xbp::partFromValue(zem::listwin::barControl(Value(browse()), "Neu     ALT+N")));
    EXPECT_EQ(shown, (std::vector<int>{w32::addresses::kNoRecordMask, w32::addresses::kNoNewAddress,
                                       w32::addresses::kNoRecordMask, w32::addresses::kNoNewAddress}));
    EXPECT_EQ(area()->lastRec(), records);
    EXPECT_TRUE(list());
}

TEST_F(AddressList, ListWithRoleBoxesAndStatusRowAsPicture)
{
    open();
    auto l = list();
    ASSERT_TRUE(l);
    // As it opens on a screen of 1920 x 1080: half the screen.
    l->setSize({960, 540});
    settle();
    click(box("/K"));
    settle();
    const QString path = (QString(W32_GALLERY_DIR) + QStringLiteral("/addresses_list.png"));
    ASSERT_TRUE(l->widget()->grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 2000);
}

// The search field's proposals open as the user types; the keys typed after them still go into the field,
// and Enter on a proposal finds that address.
TEST_F(AddressList, TypingGoesOnWhileTheProposalsShow)
{
    open();
    auto l = list();
    ASSERT_TRUE(l);
    l->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(l->widget(), 30'000));
    const w32test::SearchProposals search(l->widget(), *browse());
    ASSERT_TRUE(search.usable());

    search.typeInto("schr");
    EXPECT_EQ(search.typed(), "schr");
    EXPECT_TRUE(search.open());
    EXPECT_EQ(search.items(), std::vector<std::string>{"Schröder"});
    search.key(Qt::Key_Return);
    EXPECT_FALSE(search.open());
    EXPECT_EQ(current("NAME"), "Schröder");

    // Two proposals; Down moves to the second, Enter takes it.
    press(browse(), Qt::Key_Home);
    search.typeInto("sch");
    EXPECT_EQ(search.typed(), "sch");
    EXPECT_EQ(search.items(), (std::vector<std::string>{"Schäfer'sche Buchhandlung", "Schröder"}));
    search.downTo(QStringLiteral("Schröder"));
    search.key(Qt::Key_Return);
    EXPECT_FALSE(search.open());
    EXPECT_EQ(current("NAME"), "Schröder");

    // Esc on the open proposals closes them, not the list.
    search.typeInto("b");
    EXPECT_TRUE(search.open());
    search.key(Qt::Key_Escape);
    EXPECT_FALSE(search.open());
    EXPECT_TRUE(list());
}

// With the address screens there (a stand-in record mask here, registered for the rest of the process):
// the list builds it with its arguments; "Neu" goes through the customer groups with "7020103"; a copy
// gets MitMwSt "J".
std::vector<std::string>& calls()
{
    static std::vector<std::string> c;
    return c;
}

Value standInMask(xb::Args a)
{
    calls().push_back("AdressenM " + xb::arg(a, 2).toStr() + " " + xb::arg(a, 3).toStr() + " " +
                      (xb::arg(a, 4).isNil() ? "NIL" : "?") + " " + xb::arg(a, 5).toStr());
    static const zem::PageDef rows{.rows = {zem::pagerow::field("Name :", "NAME", 30)}};
    zem::listwin::buildRecordMask(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3).toStr(), xb::arg(a, 6), rows);
    return Value();
}

Value customerGroups(xb::Args a)
{
    calls().push_back("WEnterKgruppen " + xb::arg(a, 0).toStr());
    return Value();
}

TEST_F(AddressList, WithTheRecordMaskNewGoesThroughTheCustomerGroupsAndACopyShowsVat)
{
    xb::registerFunction("AdressenM", &standInMask);
    xb::registerFunction("WEnterKgruppen", &customerGroups);
    calls().clear();
    open();
    ASSERT_TRUE(list());
    ASSERT_TRUE(window("2000M"));
    const uint32_t records = area()->lastRec();
    press(browse(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(area()->lastRec(), records) << "new appends nothing itself";
    downTo("FLAGLIEFER");
    ASSERT_EQ(current("MITMWST"), "N");
    answer = 1;
    click(xbp::partFromValue(zem::listwin::barControl(Value(browse()), "Kopieren")));
    EXPECT_EQ(area()->lastRec(), records + 1);
    area()->goTo(records + 1);
    EXPECT_EQ(current("MITMWST"), "J");
    EXPECT_EQ(calls(), (std::vector<std::string>{"AdressenM 2000M " + alias() + " NIL Adressen", "WEnterKgruppen 7020103"}));
}

}  // namespace
