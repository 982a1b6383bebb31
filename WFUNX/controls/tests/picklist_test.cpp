// Row and column layout, the pick list with its dialog, and conditional cell colours.
#include "WFUNX/controls/groupmanager.h"
#include "WFUNX/controls/picklist.h"
#include "WFUNX/controls/tests/gallery.h"
#include "WFUNX/controls/zemcolors.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/macro.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/tools.h"
#include "platform/xbp/tests/guienv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace zem {
namespace {

using namespace xb;
using namespace xb::xbp;

// Test class for the cases that need windows; the colour rules further down run on a plain fixture
// of their own.
class PickListTest : public xb::xbp::test::GuiTest {};

// Checks how a block of equal parts is centred along one axis. The expected gap is the free space
// after the offset divided by the number of parts, held between 0 and 24. For two parts of 28 in
// 100 with offset 2 that is (100 - 2 - 56) / 2 = 21, and the lowest part stands at (100 - 56 - 21)
// / 2 + 2 = 13.5.
TEST_F(PickListTest, GroupManagerArithmetic)
{
    // One layout each: the part size, the width and offset given to center, then the gap and
    // positions expected. Columns list their values from the top down, since y grows upward: four
    // parts of 28 with gap 22 give 161, 111, 61, 11.
    struct Case {
        const char* name;
        bool horizontal;
        int parts;
        SizeF size;
        double width, offset;
        double gap;
        std::vector<double> at;  // x (row) or y (column) of parts 1..n
    } cases[] = {
        {"row of three", true, 3, {72, 24}, 400, 12, 24, {80, 176, 272}},
        {"row of two, gap from free space", true, 2, {100, 24}, 230, 0, 15, {7.5, 122.5}},
        {"one part", true, 1, {72, 24}, 200, 10, 0, {74}},
        {"row wider than the width", true, 4, {100, 24}, 300, 5, 0, {5, 105, 205, 305}},
        {"column of four", false, 4, {28, 28}, 200, 0, 22, {161, 111, 61, 11}},
        {"column of two with offset", false, 2, {28, 28}, 100, 2, 21, {62.5, 13.5}},
        {"narrow column", false, 3, {28, 28}, 60, 0, 0, {56, 28, 0}},
    };
    auto dlg = makeDialog({500, 400});
    for (const auto& c : cases) {
        GroupManager g(dlg->drawingArea(), nullptr, c.size);
        g.horizontal = c.horizontal;
        for (int i = 0; i < c.parts; ++i)
            g.createButton(Value("B" + std::to_string(i + 1)), nullptr);
        ASSERT_EQ(g.numParts(), c.parts) << c.name;
        // This position must survive on the axis that center does not touch: a row keeps y 4, a
        // column keeps x 3.
        g.setPos({3, 4});
        // When the parts do not fit, the gap is 0 and the block starts at the offset instead of
        // left of it: four parts of 100 in 300 with offset 5 begin at 5 and run out to 405.
        g.center(c.width, c.offset);
        EXPECT_DOUBLE_EQ(g.currentDistance, c.gap) << c.name;
        for (int i = 0; i < c.parts; ++i) {
            PointF p = g.positionOf(i + 1);
            EXPECT_DOUBLE_EQ(c.horizontal ? p.x : p.y, c.at[size_t(i)]) << c.name << " part " << i + 1;
            EXPECT_DOUBLE_EQ(c.horizontal ? p.y : p.x, c.horizontal ? 4 : 3) << c.name;
        }
        double n = c.parts;
        double along = (c.horizontal ? c.size.w : c.size.h);
        // The smallest size has no gaps and the largest has n - 1 gaps of 24, whatever gap center
        // has just chosen. Three parts of 72 give 216 and 264.
        SizeF min = *g.minSize(), max = *g.maxSize();
        EXPECT_DOUBLE_EQ(c.horizontal ? min.w : min.h, n * along) << c.name;
        EXPECT_DOUBLE_EQ(c.horizontal ? max.w : max.h, n * along + (n - 1) * 24) << c.name;
        SizeF cur = g.currentSize();
        EXPECT_DOUBLE_EQ(c.horizontal ? cur.w : cur.h, n * along + (n - 1) * c.gap) << c.name;
    }
    // Before the first part there are no sizes; setSize keeps positions and rebuilds the sizes.
    GroupManager g(dlg->drawingArea(), nullptr, {72, 24});
    // The sizes are optional values, so they may be dereferenced after a part has been created,
    // but not before.
    EXPECT_FALSE(g.minSize().has_value());
    for (int i = 0; i < 3; ++i)
        g.createButton(Value(i), nullptr);
    g.setPos({10, 10});
    g.center(400, 12);
    g.maxDistance = 10;  // takes effect at once in center, in maxSize only after setSize
    // Still the size computed with the old limit of 24: 3 x 72 + 2 x 24.
    EXPECT_DOUBLE_EQ(g.maxSize()->w, 216 + 48);
    g.setSize({50, 20});
    // Unchanged from the row laid out with parts 72 wide: 80 + 72 + 24.
    EXPECT_DOUBLE_EQ(g.positionOf(2).x, 176);
    EXPECT_DOUBLE_EQ(g.minSize()->w, 150);
    // Now both changes count: 3 x 50 + 2 x 10.
    EXPECT_DOUBLE_EQ(g.maxSize()->w, 170);
    g.center(400, 0);
    EXPECT_DOUBLE_EQ(g.currentDistance, 10);
    // With the gap capped at 10 the block is 170 wide, so it starts at (400 - 170) / 2.
    EXPECT_DOUBLE_EQ(g.positionOf(1).x, 115);
    // The repaint rectangle covers where the block was (after setPos/setSize) and where it is now.
    RectF r = g.lastRepaint();
    EXPECT_DOUBLE_EQ(r.l, 0);                // before the setPos the buttons stood at the origin
    // The extent before the move runs from the first part at 80 to the end of the third at 272 +
    // 50, which is 242.
    EXPECT_DOUBLE_EQ(r.r, 115 + 242);        // the new place with the extent before the move
    EXPECT_EQ(g.part(2)->currentPos().x, 175);  // 175 = 115 + 60: whole pixels at the platform
    // Parts are numbered from 1; a number outside the range answers null instead of failing.
    EXPECT_EQ(g.part(0), nullptr);
    EXPECT_EQ(g.part(4), nullptr);
}

// Reads the visible texts in order. List positions start at 1, unlike the cargo array, which
// starts at 0.
std::vector<std::string> items(XbpListBox& l)
{
    std::vector<std::string> v;
    for (int i = 1; i <= l.numItems(); ++i)
        v.push_back(l.getItem(i));
    return v;
}

// Reads the texts kept beside the visible items. A cargo that is not an array gives an empty
// result, so a list that was never filled compares equal to one with no items.
std::vector<std::string> cargoOf(XbpListBox& l)
{
    std::vector<std::string> v;
    for (size_t i = 0; l.cargo.isArray() && i < l.cargo.arrayLen(); ++i)
        v.push_back(l.cargo[i].toStr());
    return v;
}

using Texts = std::vector<std::string>;

// Runs every kind of move against a table and compares items, cargo, marks and button states
// afterwards. Marks are positions counted from 1. After a move the source keeps the first marked
// position, limited to its new length, and the target marks the last item inserted.
TEST_F(PickListTest, TransfersKeepListsMarksAndButtons)
{
    // The first four move between the lists; Up and Down shift the marked item inside the right
    // list.
    enum Action { Right, AllRight, Left, AllLeft, Up, Down };
    struct Case {
        const char* name;
        Texts left, right;
        std::vector<int> leftMarks, rightMarks;
        Action action;
        Texts wantLeft, wantRight;
        // Marks follow positions, not texts. When C and A are sorted with position 2 marked, the
        // mark stays on 2 and so passes from A to C.
        std::vector<int> wantLeftMarks, wantRightMarks;
    } cases[] = {
        {"two marked to an empty right", {"A", "B", "C", "D", "E", "F"}, {}, {2, 5}, {}, Right,
         {"A", "C", "D", "F"}, {"B", "E"}, {2}, {2}},
        {"below the right's mark", {"A", "B"}, {"X", "Y", "Z"}, {1}, {2}, Right, {"B"}, {"X", "Y", "A", "Z"}, {1}, {3}},
        {"last item moved", {"A", "B", "C"}, {}, {3}, {}, Right, {"A", "B"}, {"C"}, {2}, {1}},
        {"only item moved", {"A"}, {}, {1}, {}, Right, {}, {"A"}, {}, {1}},
        {"nothing marked moves nothing", {"A", "B"}, {"X"}, {}, {1}, Right, {"A", "B"}, {"X"}, {}, {1}},
        {"marker is copied", {":ZS Trenner", "A"}, {}, {1}, {}, Right, {":ZS Trenner", "A"}, {":ZS Trenner"}, {1}, {1}},
        {"marker in lower case too", {":lz", "A"}, {}, {1}, {}, Right, {":lz", "A"}, {":lz"}, {1}, {1}},
        {"all moves markers too", {":ZS", "A"}, {"X"}, {}, {}, AllRight, {}, {":ZS", "A", "X"}, {}, {2}},
        {"back sorts the left (German order)", {"Birne", "Zander"}, {"Äpfel", "Apfel"}, {}, {1}, Left,
         {"Äpfel", "Birne", "Zander"}, {"Apfel"}, {1}, {1}},
        {"back with nothing marked still sorts", {"C", "A"}, {"X"}, {2}, {}, Left, {"A", "C"}, {"X"}, {2}, {}},
        {"all back", {"M"}, {"Z", "B", "Ö"}, {}, {}, AllLeft, {"B", "M", "Ö", "Z"}, {}, {3}, {}},
        {"up", {}, {"A", "B", "C"}, {}, {3}, Up, {}, {"A", "C", "B"}, {}, {2}},
        {"up at the top", {}, {"A", "B"}, {}, {1}, Up, {}, {"A", "B"}, {}, {1}},
        {"down at the end", {}, {"A", "B"}, {}, {2}, Down, {}, {"A", "B"}, {}, {2}},
        {"down", {}, {"A", "B", "C"}, {}, {1}, Down, {}, {"B", "A", "C"}, {}, {2}},
    };
    auto dlg = makeDialog({500, 400});
    auto pl = std::make_shared<XbpPickList>();
    pl->configure(dlg->drawingArea(), nullptr, {10, 10}, {300, 250});
    ASSERT_TRUE(pl->create());
    for (const auto& c : cases) {
        // One pick list serves all cases, so each starts by replacing both lists; the marks come
        // after that because they refer to positions in the new contents.
        pl->setData(c.left, c.right);
        pl->leftListBox->setMarkedItems(c.leftMarks);
        pl->rightListBox->setMarkedItems(c.rightMarks);
        // The third argument of transferItems moves every item regardless of marks, and the fourth
        // sorts the target. Moves to the right leave out the sort, because there the order is the
        // user's choice.
        switch (c.action) {
        case Right: pl->transferItems(*pl->leftListBox, *pl->rightListBox); break;
        case AllRight: pl->transferItems(*pl->leftListBox, *pl->rightListBox, true); break;
        case Left: pl->transferItems(*pl->rightListBox, *pl->leftListBox, false, true); break;
        case AllLeft: pl->transferItems(*pl->rightListBox, *pl->leftListBox, true, true); break;
        case Up: pl->VtransferItems(true); break;
        case Down: pl->VtransferItems(false); break;
        }
        EXPECT_EQ(items(*pl->leftListBox), c.wantLeft) << c.name;
        EXPECT_EQ(items(*pl->rightListBox), c.wantRight) << c.name;
        // The cargo must move in step with the visible items; a transfer that changed just one of
        // them would otherwise go unnoticed.
        EXPECT_EQ(cargoOf(*pl->leftListBox), c.wantLeft) << c.name;
        EXPECT_EQ(cargoOf(*pl->rightListBox), c.wantRight) << c.name;
        EXPECT_EQ(pl->leftListBox->marked(), c.wantLeftMarks) << c.name;
        EXPECT_EQ(pl->rightListBox->marked(), c.wantRightMarks) << c.name;
        // Buttons follow the counts: 1 and 2 the left, 3 to 6 the right (5 and 6 need two).
        const int nl = int(c.wantLeft.size()), nr = int(c.wantRight.size());
        // Marks play no part here. With nothing marked and two items on the left, buttons 1 and 2
        // are still enabled; with a single item on the right, button 3 is enabled but 4, 5 and 6
        // are not.
        bool want[] = {nl > 0, nl > 1, nr > 0, nr > 1, nr > 1, nr > 1};
        for (int b = 1; b <= 6; ++b)
            EXPECT_EQ(pl->groupMgr->part(b)->isEnabled(), want[b - 1]) << c.name << " button " << b;
    }
    // getData is a copy, through the data link when there is one.
    pl->setData({"A"}, {"X", "Y"});
    Value got = pl->getData();
    // Writes into the returned array to show that it shares no storage with the pick list.
    got[0] = Value("changed");
    EXPECT_EQ(pl->chosen(), (Texts{"X", "Y"}));
    // The link receives the chosen texts as its first argument, and its result replaces them as
    // the answer: here their number, 2.
    pl->dataLink = makeBlock([](Args a) { return Value(int(a[0].arrayLen())); });
    EXPECT_EQ(pl->getData().toNum(), 2);
    // Leaving out the second list empties the right side rather than keeping what was chosen
    // before.
    pl->setData({"A"});
    EXPECT_TRUE(pl->chosen().empty());
}

// A mask window as far as the pick-list dialog uses it.
class OwnerMask : public PartClass<OwnerMask, XbpDialog> {
public:
    // Answers the class name of the real mask window, not its own, so that code asking for the
    // name takes it for one.
    std::string className() const override { return "XbpZemDialog"; }
    // Publishes the three members by name. The pick-list object has a setter because Picklist
    // stores the dialog there; the other two can be read but not assigned.
    static const ClassTable<OwnerMask>& classTable()
    {
        // Built once on first use and shared by all instances, which is why the accessors take the
        // object as an argument.
        static const ClassTable<OwnerMask> t = [] {
            ClassTable<OwnerMask> c;
            c.member("ZemPickListobj", [](OwnerMask& o) { return o.pickListObj; },
                     [](OwnerMask& o, const Value& v) { o.pickListObj = v; })
                .member("ZemPicklistCheckBox", [](OwnerMask& o) { return Value(o.wantsCheckBox); })
                .member("ZemPickListFunc", [](OwnerMask& o) { return o.pickListFunc; });
            return c;
        }();
        return t;
    }
    // Holds the dialog between calls, so that a second Picklist call finds it and refills it.
    Value pickListObj;
    // Decides whether the dialog gets its check box. It is read when the dialog is built, so a
    // test sets it before calling Picklist.
    bool wantsCheckBox = true;
    // The block that save calls with the dialog, the chosen texts and the flagged texts.
    Value pickListFunc;
};

// Builds the available side, where each entry is an array with the text first; the chosen side is
// given as plain texts.
Value records(std::initializer_list<const char*> texts)
{
    std::vector<Value> v;
    for (const char* t : texts)
        v.push_back(Value::array({Value(t), Value(1)}));
    return Value::array(std::move(v));
}

// Follows one dialog through its life: first filling, refilling, flagging, saving, two layouts and
// hiding. Later steps rely on the state left by earlier ones, so their order matters.
TEST_F(PickListTest, PicklistDialogPreselectsSavesAndLaysOut)
{
    auto owner = std::make_shared<OwnerMask>();
    owner->title = "Artikel";
    owner->configure(appDesktop(), nullptr, {100, 100}, {600, 450});
    ASSERT_TRUE(owner->create());
    std::vector<Value> saved;
    owner->pickListFunc = makeBlock([&](Args a) {
        // Copies the arguments, since they are examined long after the block has returned.
        saved.assign(a.begin(), a.end());
        return Value();
    });
    // The available texts lose trailing blanks before they are compared, so "Name " can be matched
    // by "Name". The chosen texts are compared as given, which is why "Ort " removes nothing.
    Value avail = makeBlock([](Args) { return records({"Name ", "Ort", "Name", ":ZS", "PLZ", ":zs"}); });
    Value chosen = makeBlock([](Args) { return Value::array({Value("Name"), Value(":ZS"), Value("Ort "), Value(":zs")}); });
    Value got = Picklist(owner, avail, "Spalten Auswahl", chosen, "Spalten", "Anzeige");
    // The answer counts all six records, including the two that were taken out of the left list.
    EXPECT_EQ(got.arrayLen(), 6u);
    auto dlg = std::dynamic_pointer_cast<XbpPicklistDialog>(owner->pickListObj.asObject());
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->RootObj, owner);
    // Picklist builds the dialog hidden; showing it is left to the caller.
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->taskList);
    // The first "Name" is taken, ":ZS" stays, "Ort " (with a blank) matches nothing, ":zs" is no marker.
    EXPECT_EQ(items(*dlg->pickList->leftListBox), (Texts{"Ort", "Name", ":ZS", "PLZ"}));
    EXPECT_EQ(items(*dlg->pickList->rightListBox), (Texts{"Name", ":ZS", "Ort ", ":zs"}));
    EXPECT_EQ(dlg->pickList->leftText->caption.toStr(), "Spalten");

    // A second call refills the same dialog and keeps its title, captions and place.
    XbPoint placed = dlg->currentPos();
    // A nil choice gives an empty right list, so nothing is left over from the first call.
    Picklist(owner, makeBlock([](Args) { return records({"A", "B"}); }), "Anders", Value(), "x", "y");
    EXPECT_EQ(owner->pickListObj.asObject(), dlg);
    EXPECT_EQ(dlg->getTitle(), "Spalten Auswahl");
    EXPECT_EQ(dlg->pickList->leftText->caption.toStr(), "Spalten");
    EXPECT_EQ(dlg->currentPos(), placed);
    EXPECT_EQ(items(*dlg->pickList->leftListBox), (Texts{"A", "B"}));
    EXPECT_TRUE(items(*dlg->pickList->rightListBox).empty());

    // Editable flags: tick with a mark, twice, untick; marking shows the flag.
    ASSERT_TRUE(dlg->RightCheckBox);
    auto& right = *dlg->pickList->rightListBox;
    dlg->pickList->setData({"C"}, {"A", "B"});
    RightcheckFields(true, right, *dlg);  // nothing marked: nothing happens
    EXPECT_TRUE(dlg->RightCheckFields.empty());
    right.setMarkedItems({2});
    RightcheckFields(true, right, *dlg);
    RightcheckFields(true, right, *dlg);
    // Ticking the same text twice enters it once, so a single untick is enough to remove it.
    EXPECT_EQ(dlg->RightCheckFields, (Texts{"B"}));
    right.setMarkedItems({1});
    // Works the other way round from RightcheckFields: it reads the flags for the marked text and
    // sets the box, leaving the flags alone.
    RightcheckMarkFields(right, *dlg);
    EXPECT_FALSE(dlg->RightCheckBox->isSelected());
    right.setMarkedItems({2});
    RightcheckMarkFields(right, *dlg);
    EXPECT_TRUE(dlg->RightCheckBox->isSelected());
    EXPECT_TRUE(dlg->RightCheckBox->isEnabled());

    // Save hands the dialog, a copy of the choice and the flagged texts to the owner; the dialog stays.
    dlg->save();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].asObject(), dlg);
    EXPECT_EQ(saved[1].arrayLen(), 2u);
    EXPECT_EQ(saved[2][0].toStr(), "B");
    // Position 2 is still marked, so this takes the flag off "B" again.
    RightcheckFields(false, right, *dlg);
    EXPECT_TRUE(dlg->RightCheckFields.empty());

    // Smallest layout: a drawing area of 160 x 248 with 12-pixel margins, lists 40 x 166.
    dlg->setSize(dlg->minSize);
    dlg->show();
    // The new size reaches the drawing area through events, so they have to be dispatched before
    // the layout can be measured.
    xb::xbp::test::pumpUntil([&] { return dlg->drawingArea()->currentSize().w == 160; });
    dlg->resize();
    EXPECT_EQ(dlg->drawingArea()->currentSize(), (XbSize{160, 248}));
    // Positions count from the bottom left: 12 + 136 + 12 makes 160 across, and 48 + 188 + 12
    // makes 248 up, with the buttons in the lowest 48.
    EXPECT_EQ(dlg->pickList->currentPos(), (XbPoint{12, 48}));
    EXPECT_EQ(dlg->pickList->currentSize(), (XbSize{136, 188}));
    EXPECT_EQ(dlg->pickList->leftListBox->currentSize(), (XbSize{40, 166}));
    // The right list ends as far from the edge as the left one begins: 94 + 40 = 134, which is 2
    // short of 136.
    EXPECT_EQ(dlg->pickList->rightListBox->currentPos().x, 2 + 40 + 52);
    // Larger: the margins stay 12, the button row centred.
    dlg->setSize({dlg->minSize.w + 240, dlg->minSize.h + 100});
    xb::xbp::test::pumpUntil([&] { return dlg->pickList->currentSize().w == 136 + 240; });
    EXPECT_EQ(dlg->pickList->currentSize(), (XbSize{136 + 240, 188 + 100}));
    EXPECT_EQ(dlg->groupMgr->numParts(), 2);
    // Fills in lifelike texts for the gallery picture; no check depends on them.
    dlg->pickList->setData({"Artikelnummer", "Bezeichnung", "Bestand", "Preis", ":ZS Trennlinie"},
                           {"Titel", "Autor", "ISBN"});
    dlg->pickList->rightListBox->setMarkedItems({2});
    RightcheckMarkFields(*dlg->pickList->rightListBox, *dlg);
    test::saveGallery(dlg, "picklist");
    dlg->hide();
    EXPECT_EQ(owner->pickListObj.asObject(), dlg);  // closing only hides; the owner keeps it
}

// With no check box the save button is the single part in the row, centred between margins of 12.
// In an area 160 wide it would stand at (160 - 24 - 72) / 2 + 12 = 44, with 44 left on the other
// side.
TEST_F(PickListTest, OwnerWithoutCheckBoxHasOnlyTheSaveButtonCentred)
{
    auto owner = std::make_shared<OwnerMask>();
    owner->wantsCheckBox = false;
    owner->configure(appDesktop(), nullptr, {100, 100}, {600, 450});
    ASSERT_TRUE(owner->create());
    Picklist(owner, makeBlock([](Args) { return records({"A"}); }));
    auto dlg = std::dynamic_pointer_cast<XbpPicklistDialog>(owner->pickListObj.asObject());
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(dlg->RightCheckBox);
    EXPECT_EQ(dlg->groupMgr->numParts(), 1);
    XbSize area = dlg->drawingArea()->currentSize();
    EXPECT_DOUBLE_EQ(dlg->groupMgr->positionOf(1).x, (area.w - 24 - 72) / 2.0 + 12);
}

// Gives the rules a real table with one positive and one negative stock, and catches the message
// boxes that faulty rules raise. It needs no window, so it does not use the GUI fixture.
class ZemColorsTest : public ::testing::Test {
protected:
    // Must stay declared before dir, which refers to its path.
    oxa::test::TempDir tmp{"oxa-colors"};
    const std::filesystem::path& dir = tmp.path();
    void SetUp() override
    {
        registerToolsFunctions();
        dbe::dbeSys();
        std::string file = (dir / "ART.DBF").string();
        ASSERT_TRUE(dbe::DbCreate(file, Value::array({Value::array({"NAME", "C", 10, 0}),
                                                       Value::array({"BESTAND", "N", 5, 0})})));
        ASSERT_TRUE(dbe::DbUseArea(true, "", file, "ART"));
        for (auto [name, stock] : {std::pair{"Buch", 5}, std::pair{"Heft", -2}}) {
            EXPECT_TRUE(dbe::DbAppend());
            dbe::FieldPut("NAME", Value(name));
            dbe::FieldPut("BESTAND", Value(stock));
        }
        dbe::DbCommit();
        // The replacement records the id and answers at once, so no box waits for a user. It
        // captures this fixture, so TearDown has to put the previous function back.
        previous_ = setMessageBoxFn([this](const MessageBox& box) {
            shown_.push_back(box.id);
            return 1;
        });
    }
    void TearDown() override
    {
        // Tables close first, then pending messages run while the recording function is still
        // installed, and the previous function returns last.
        dbe::DbCloseAll();
        // Messages posted to show after a paint must not outlive the box that answers them here.
        for (int i = 0; i < 5; ++i)
            dispatchPendingEvents();
        setMessageBoxFn(previous_);
    }
    std::vector<double> shown_;
    MessageBoxFn previous_;
};

// Each rule is compiled once and then tested on both records. An empty or blank condition holds
// for every cell, while one that does not compile leaves no block and holds for none.
TEST_F(ZemColorsTest, RulesOverTableCells)
{
    struct Case {
        const char* condition;
        // Indexed by record number less one: for "L_field < 0" the stock 5 gives false and -2
        // gives true.
        std::vector<bool> perRecord;  // Buch, Heft
        bool hasBlock;
    } cases[] = {
        {"L_field < 0", {false, true}, true},
        {"", {true, true}, true},
        {"   ", {true, true}, true},
        {"(L_FieldAlias)->NAME = \"Heft\"", {false, true}, true},
        {"L_field > 100", {false, false}, true},
        {"L_field + \"x\" = 1", {false, false}, true},  // fails for every cell: false, reported once
        {"L_field <", {false, false}, false},           // does not compile: never colours
    };
    for (const auto& c : cases) {
        auto rule = makeZemColors(Value(0xFF0000), c.condition, "Bestand");
        EXPECT_EQ(rule->ZemLogicBlock.isBlock(), c.hasBlock) << c.condition;
        EXPECT_EQ(rule->ZemColor.toNum(), 0xFF0000);
        for (uint32_t r = 1; r <= 2; ++r) {
            // The record must be current before the test, because a condition may read other
            // fields through the alias, as the one on NAME does.
            dbe::DbGoto(r);
            EXPECT_EQ(zemColorHolds(*rule, dbe::FieldGet("BESTAND"), "ART", "Bestand"), c.perRecord[r - 1])
                << c.condition << " record " << r;
        }
    }
    // The two faulty rules were each reported once, after the paint (posted to the GUI thread).
    xb::xbp::test::pumpUntil([&] { return std::count(shown_.begin(), shown_.end(), 2058.0) >= 2; });
    // The rule that fails while running was evaluated for two records, yet adds one message; the
    // other comes from the rule that does not compile.
    EXPECT_EQ(std::count(shown_.begin(), shown_.end(), 2058.0), 2);
    // A rule without a block never counts.
    ZemColors empty;
    EXPECT_FALSE(zemColorHolds(empty, Value(1), "ART"));
}

}  // namespace
}  // namespace zem
