/*
 * Tests the helpers that window code leans on: centring, reading numbers from edit fields, walking
 * and clearing part trees, insert mode, shortcuts and the check for unique keys. Simple helpers
 * are run over tables of cases. The part tests build a real dialog with a small tree of controls,
 * and the key tests open two tables so that the selected area and the searched area can differ.
 * Besides results, the tests watch shared state such as the context, the insert mode, the mask
 * registry and the position in a table.
 */
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/tests/tablefixture.h"
#include "WFUNX/shell/windowhelpers.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/stddialogs.h"

#include <gtest/gtest.h>

namespace zem {
namespace {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using testing::TableFixture;

Value pair(double a, double b) { return Value::array({Value(a), Value(b)}); }

// Each axis is (reference - size) / 2 with the fraction dropped. For size {101, 51} in {300, 200}
// that is 99.5 and 74.5, giving 99 and 74. The direction of the cut matters once the window is
// larger than the reference: (200 - 401) / 2 is -100.5 and becomes -100, where rounding down would
// give -101.
TEST(WindowHelpers, CenterPosCutsTowardZero)
{
    struct Case {
        Value size, reference;
        double x, y;
    } cases[] = {
        {pair(100, 50), pair(300, 200), 100, 75},
        {pair(301, 200), pair(300, 200), 0, 0},      // -0.5 cut to 0, not -1
        {pair(500, 401), pair(300, 200), -100, -100},  // larger than the reference: negative
        {pair(0, 0), pair(1024, 768), 512, 384},
        {pair(101, 51), pair(300, 200), 99, 74},
        {Value(), pair(300, 200), 150, 100},         // missing size counts as 0
    };
    for (const auto& c : cases) {
        Value p = CenterPos(c.size, c.reference);
        ASSERT_TRUE(p.isArray());
        EXPECT_EQ(p[0].toNum(), c.x) << xb::displayValue(c.size);
        EXPECT_EQ(p[1].toNum(), c.y) << xb::displayValue(c.size);
    }
}

// In a text only the comma is decimal; points and blanks between digits are dropped, so "1.234,56"
// is 1234.56. Text without a number gives 0. A buffer that is already numeric is returned by
// value: 42.5 stays 42.5, although the text "42.5" would be read as 425.
TEST(WindowHelpers, NumericEditBufferWithDecimalComma)
{
    struct Case {
        Value buffer;
        double expected;
    } cases[] = {
        {Value("1.234,56"), 1234.56}, {Value("12,5"), 12.5},  {Value("12.5"), 125},  // a point is a separator
        {Value("-3,25"), -3.25},      {Value(""), 0},          {Value("  7  "), 7},
        {Value("1 000,5"), 1000.5},   {Value(42.5), 42.5},    {Value("abc"), 0},
        {Value("1.234.567,891"), 1234567.891},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ZemGetEdit_N_buffer(Value(), c.buffer).toNum(), c.expected) << xb::displayValue(c.buffer);
}

TEST(WindowHelpers, AccessorsOverTheContext)
{
    registerWindowHelperFunctions();
    ZemDef().Initclass();
    ZemSetMaxScreenSize(pair(1024, 738));
    EXPECT_EQ(xb::displayValue(ZemGetMaxScreenSize()), "{1024, 738}");
    EXPECT_EQ(xb::displayValue(xb::callFunction("ZemGetMaxScreenSize", {})), "{1024, 738}");
    // Colour parts above 255 are limited, so the 300 counts as 255.
    ZemSetBAckClr(Value::array({Value(10), Value(20), Value(300)}));
    EXPECT_EQ(ZemgetBAckClr().toNum(), xbe::clr::rgb(10, 20, 255));
    // The context is shared by the whole process, so it is initialised again after these changes.
    ZemDef().Initclass();
}

// Builds the tree the tests below rely on: the dialog's drawing area holds group (1) and sibling
// (3), and group holds inner (2). The numbers are part names, and IsChildfrom goes by them.
class PartTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No part can be created without the GUI application, so a failure here ends the setup at
        // once.
        ASSERT_TRUE(xbp::ensureGuiApplication());
        registerWindowHelperFunctions();
        dialog = std::make_shared<xbp::XbpDialog>();
        dialog->configure(xbp::appDesktop(), nullptr, {10, 10}, {300, 200}, {}, false);
        ASSERT_TRUE(dialog->create());
        // Called for its effect: it gives the dialog a menu bar, one of the two own children that
        // DelChildList has to leave alone.
        dialog->menuBar();
        group = add<xbp::XbpStatic>(dialog->drawingArea(), 1);
        inner = add<xbp::XbpPushButton>(group, 2);
        sibling = add<xbp::XbpPushButton>(dialog->drawingArea(), 3);
    }
    void TearDown() override { dialog->destroy(); }

    // The parent must already be created, so parts are added from the outside in. EXPECT is used
    // because gtest's ASSERT macros return without a value and cannot stand in a function that
    // returns one.
    template <class T>
    std::shared_ptr<T> add(const xbp::PartRef& parent, int name)
    {
        auto p = std::make_shared<T>();
        p->configure(parent, nullptr, {5, 5}, {50, 20}, {}, true);
        p->setName(name);
        EXPECT_TRUE(p->create());
        return p;
    }
    // Keeps the order of the list, so a comparison also checks that children come in the order
    // they were added.
    static std::vector<std::string> classes(const Value& list)
    {
        std::vector<std::string> out;
        for (const Value& v : list.asArray().items)
            out.push_back(v.asObject()->className());
        return out;
    }

    std::shared_ptr<xbp::XbpDialog> dialog;
    std::shared_ptr<xbp::XbpStatic> group;
    std::shared_ptr<xbp::XbpPushButton> inner, sibling;
};

// A dialog answers with the children of its drawing area and leaves out the area itself. Only
// direct children are listed: the button inside the group appears for the group and not for the
// dialog.
TEST_F(PartTree, ChildListOfADialogIsItsDrawingAreasChildren)
{
    EXPECT_EQ(classes(ChildList(Value(dialog))), (std::vector<std::string>{"XbpStatic", "XbpPushButton"}));
    EXPECT_EQ(classes(ChildList(Value(group))), std::vector<std::string>{"XbpPushButton"});
    // Nil, a number, a text and an object that is no part all give an empty array, so a caller can
    // loop over the result without a check.
    for (const Value& none : {Value(), Value(3), Value("x"), Value(std::make_shared<xb::DataObject>())})
        EXPECT_EQ(ChildList(none).arrayLen(), 0u) << xb::displayValue(none);
}

// The first argument is searched for among all descendants of the second, at any depth.
TEST_F(PartTree, IsChildfromFindsGrandchildrenByName)
{
    EXPECT_TRUE(IsChildfrom(Value(inner), Value(dialog))) << "a grandchild";
    EXPECT_TRUE(IsChildfrom(Value(group), Value(dialog)));
    EXPECT_FALSE(IsChildfrom(Value(sibling), Value(group)));
    EXPECT_FALSE(IsChildfrom(Value(group), Value(inner))) << "a part without children";
    // twin is never created or given a parent; sharing the name 2 with inner is enough for a
    // match.
    auto twin = std::make_shared<xbp::XbpPushButton>();
    twin->setName(2);
    EXPECT_TRUE(IsChildfrom(Value(twin), Value(dialog))) << "identity is the name";
    auto unnamed = std::make_shared<xbp::XbpPushButton>();
    // Puts an unnamed part into the tree. Name 0 must not match another unnamed part, yet inner
    // itself is still found, so with no name the object itself decides.
    inner->setName(0);
    EXPECT_FALSE(IsChildfrom(Value(unnamed), Value(dialog))) << "unnamed parts do not all match each other";
    EXPECT_TRUE(IsChildfrom(Value(inner), Value(dialog)));
}

TEST_F(PartTree, DelChildListKeepsDrawingAreaAndMenuBar)
{
    // The dialog's own children are its drawing area and menu bar; they stay.
    size_t before = dialog->childList().size();
    DelChildList(Value(dialog));
    EXPECT_EQ(dialog->childList().size(), before);
    DelChildList(Value(dialog->drawingArea()));
    EXPECT_TRUE(dialog->drawingArea()->childList().empty());
    // The test still holds a pointer to group, so it can be asked after its removal; it must no
    // longer be visible.
    EXPECT_FALSE(group->isVisible());
}

// A group box of the layout keeps the position of its next row in offset_y.
class LayoutGroup : public xbp::XbpStatic {
public:
    // The tests set and read this field directly, while code that only has the object as a Value
    // reaches it as the member offset_y.
    double offsetY = 0;
    // Other names go on to the base class, so the ordinary members of the control keep working.
    bool getMember(std::string_view name, Value& out) override
    {
        if (name != "offset_y")
            return XbpStatic::getMember(name, out);
        out = Value(offsetY);
        return true;
    }
    bool setMember(std::string_view name, const Value& v) override
    {
        if (name != "offset_y")
            return XbpStatic::setMember(name, v);
        offsetY = v.toNum();
        return true;
    }
};

// The group is emptied when del is true or when offset_y has reached the height less 50. At height
// 200 the limit is 150: 149 keeps the children, 150 clears them. Passing false does not hold back
// a full group, as the case with 180 shows. After clearing, the next row starts at 5 again;
// otherwise offset_y stays as it was.
TEST_F(PartTree, GroupIsClearedWhenFullOrAsked)
{
    struct Case {
        double offsetY;
        Value del;
        bool cleared;
    } cases[] = {
        {20, Value(false), false}, {20, Value(), false}, {150, Value(), true},  // height 200 - 50
        {149, Value(), false},     {20, Value(true), true}, {180, Value(false), true},
    };
    for (const auto& c : cases) {
        // A new group for each case, since clearing takes the button away and changes offset_y.
        auto g = add<LayoutGroup>(dialog->drawingArea(), 9);
        g->setSize({100, 200});
        g->offsetY = c.offsetY;
        add<xbp::XbpPushButton>(g, 10);
        ZemDelStaticChild(Value(g), c.del, Value(group));
        EXPECT_EQ(g->childList().empty(), c.cleared) << c.offsetY;
        EXPECT_EQ(g->offsetY, c.cleared ? 5 : c.offsetY) << c.offsetY;
    }
}

TEST(WindowHelpersInsert, InsertKeyThroughTheEventLoopSwitchesInsertMode)
{
    ASSERT_TRUE(xbp::ensureGuiApplication());
    registerEventLoopFunctions();
    registerWindowHelperFunctions();
    // Insert mode is global and its starting state unknown here, so the test compares with what it
    // finds. The key switches the mode once and ZemChangeInsert switches it back, which leaves it
    // as it was.
    const bool before = xbp::readInsert();
    auto window = std::make_shared<xb::DataObject>();
    xbp::postAppEvent(xbe::P_Keyboard, Value(xbe::K_INS), Value(), window);
    ZemAppEvent(Value(1), Value(0));
    EXPECT_EQ(xbp::readInsert(), !before);
    ZemChangeInsert();
    EXPECT_EQ(xbp::readInsert(), before);
}

// Two masks of the mask registry, each window named by its mask name.
TEST(WindowHelpersShortcut, FirstRegistrationOfAKeyWins)
{
    registerWindowHelperFunctions();
    using zem::MK;
    using zem::ZemMasken;
    // GetPointer with true enters the name if it is not there yet, and Getobj turns the position
    // into the mask.
    for (const char* name : {"551", "552"})
        ZemMasken::Getobj(ZemMasken::GetPointer(Value(name), true))->set(MK::ZemDialog, Value(name));
    // The result of find is used unchecked, so this may only be asked for registered masks.
    const auto traps = [](const char* name) { return ZemMasken::find(Value(name))->get(MK::ZemkeyTraps); };
    // Key 19 is offered twice to mask 552 and keeps "first"; key 27 is new and is appended. An
    // entry holds the key, the action and the window name. A shortcut for the unknown 999 is
    // dropped and must not create a mask.
    ZemSetShortcut(Value(19), Value("552"), Value("first"));
    ZemSetShortcut(Value(19), Value("552"), Value("second"));
    ZemSetShortcut(Value(27), Value("552"), Value("esc"));
    ZemSetShortcut(Value(19), Value("999"), Value("unregistered"));
    EXPECT_EQ(xb::displayValue(traps("552")), "{{19, \"first\", \"552\"}, {27, \"esc\", \"552\"}}");
    EXPECT_EQ(traps("551").arrayLen(), 0u);
    EXPECT_FALSE(ZemMasken::find(Value("999")));
    // The registry outlives the test, so both masks are taken out again. The position is looked up
    // anew for each name, because a removal may shift the others.
    for (const char* name : {"552", "551"})
        ZemMasken::DelObj(ZemMasken::GetPointer(Value(name)));
}

// Opens Kunden as K with four records: 100 Alt, 200 Berg, 300 Berg and 400 Dorn. The customer
// numbers are all different while Berg occurs twice, so the same records serve for unique and
// repeated keys.
class InUniqueTest : public TableFixture {
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        registerWindowHelperFunctions();
        std::string path = create("Kunden", {{"KUNR", 'C', 6, 0}, {"NAME", 'C', 10, 0}});
        fill(path, {{Value("100"), Value("Alt")}, {Value("200"), Value("Berg")}, {Value("300"), Value("Berg")},
                    {Value("400"), Value("Dorn")}});
        ASSERT_TRUE(NeUse(Value("Kunden"), Value("K"), Value(), Value(), Value(), Value(true)));
        dbe::WorkArea& wa = *dbe::areaByAlias("K");
        // Creation order fixes the order numbers: KUNR is 1 and NAME is 2.
        for (auto [tag, key] : {std::pair{"KUNR", "KUNR"}, std::pair{"NAME", "NAME"}}) {
            dbe::OrderCreateSpec order;
            order.tag = tag;
            order.keyText = key;
            ASSERT_TRUE(dbe::OrderLayer::ensure(wa).create(wa, order));
        }
        // KUNR is made the active order, so the cases that search by NAME can show that the former
        // order comes back.
        dbe::OrderLayer::of(wa)->setFocus(wa, 1);
        create("Other", {{"X", 'C', 1, 0}});
        ASSERT_TRUE(NeUse(Value("Other"), Value("O")));
    }
    // Asks the area by its alias, so it does not depend on which area is selected.
    int focus() { return dbe::OrderLayer::of(*dbe::areaByAlias("K"))->focus(); }
};

// A key counts as taken when another record has it. Berg is on records 2 and 3, so it is refused
// from either one, whichever comes first in the order. A record's own key is accepted unless
// onlyOne is set, which makes any hit a refusal. An empty value is refused without a message
// unless emptyAllowed is true. For message, nil or true shows 2612, a number shows that one, and
// false shows none.
TEST_F(InUniqueTest, CasesWithRecordAndOrderKept)
{
    struct Case {
        const char* what;
        uint32_t record;  // the record being edited
        // Values carry the padding of their field, 6 characters for KUNR and 10 for NAME, as an
        // edit buffer would deliver them.
        Value value, message, onlyOne, index, emptyAllowed;
        bool unique;
        std::vector<int> shown;
    } cases[] = {
        {"new value", 1, Value("500   "), {}, {}, {}, {}, true, {}},
        {"own key, no other record has it", 2, Value("200   "), {}, {}, {}, {}, true, {}},
        {"own key, only-one set", 2, Value("200   "), {}, Value(true), {}, {}, false, {2612}},
        {"another record's key", 1, Value("200   "), {}, {}, {}, {}, false, {2612}},
        {"caller's message", 1, Value("200   "), Value(2613), {}, {}, {}, false, {2613}},
        {"message switched off", 1, Value("200   "), Value(false), {}, {}, {}, false, {}},
        {"message switched on", 1, Value("200   "), Value(true), {}, {}, {}, false, {2612}},
        {"empty, not allowed", 1, Value("      "), {}, {}, {}, {}, false, {}},
        {"empty, allowed", 1, Value("      "), {}, {}, {}, Value(true), true, {}},
        {"own name, next record has the same", 2, Value("Berg      "), {}, {}, Value("NAME"), {}, false, {2612}},
        {"own name, last of the equal ones", 3, Value("Berg      "), {}, {}, Value("NAME"), {}, false, {2612}},
        {"own name, unique", 4, Value("Dorn      "), {}, {}, Value("NAME"), {}, true, {}},
        {"last record's own key", 4, Value("400   "), {}, {}, {}, {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dbe::DbSelectArea("K");
        dbe::DbGoto(c.record);
        dbe::DbSelectArea("O");  // the alias is named: the selected area does not matter
        const int selected = dbe::Select();
        clearShown();
        EXPECT_EQ(InUnique(c.value, Value("K"), c.message, c.onlyOne, c.index, c.emptyAllowed), c.unique);
        EXPECT_EQ(shown(), c.shown);
        // The search moves through the table and may change the order, so the selected area, the
        // record and the active order must all be back afterwards. Otherwise the caller would go
        // on editing a different record.
        EXPECT_EQ(dbe::Select(), selected);
        // RecNo reads the selected area, so K has to be selected before its record can be
        // compared.
        dbe::DbSelectArea("K");
        EXPECT_EQ(dbe::RecNo(), c.record);
        EXPECT_EQ(focus(), 1) << "the order is the one before";
    }
}

// Without an alias the search runs in the selected area. From record 3, key 100 belongs to record
// 1 and is refused, while 300 is the record's own and passes.
TEST_F(InUniqueTest, CurrentAreaWhenNoAliasIsGiven)
{
    dbe::DbSelectArea("K");
    dbe::DbGoto(3);
    EXPECT_FALSE(InUnique(Value("100   "), Value(), Value(false)));
    EXPECT_TRUE(InUnique(Value("300   ")));
    EXPECT_EQ(dbe::RecNo(), 3u);
    EXPECT_FALSE(InUnique(Value("100   "), Value("NOTOPEN"), Value(false))) << "an alias that is not open";
}

}  // namespace
}  // namespace zem
