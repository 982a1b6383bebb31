// Modal phases over registered masks, the record mask of a list row, and all masks to the task bar
// and back.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/registry/tests/maskwindows.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/structure.h"
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

namespace regtest {
namespace {

namespace dbe = xb::dbe;

using ModalityTest = MaskWindowTest;

// Runs one table of steps against a single mask, so the counter carries over from step to step: 1,
// 2, 1, 0, 0, 1, 0. The steps depend on their order and can't be rearranged singly.
TEST_F(ModalityTest, NestedPhasesNeedAsManyReleasesAndASurplusReleaseIsIgnored)
{
    auto w = mask("2000");
    struct Step {
        bool modal;
        bool enabled;
        int counter;
    };
    // Two nested phases; then a release nobody asked for, which must not make the next disable a no-op.
    const Step steps[] = {{true, false, 1}, {true, false, 2}, {false, false, 1}, {false, true, 0},
                          {false, true, 0}, {true, false, 1}, {false, true, 0}};
    int i = 0;
    for (const Step& s : steps) {
        zem::MskModal(Value("2000"), s.modal);
        EXPECT_EQ(w->isEnabled(), s.enabled) << "step " << i;
        EXPECT_EQ(w->counter(), s.counter) << "step " << i;
        ++i;
    }
    // Seven steps leave four window calls: the window is asked when the counter goes from 0 to 1
    // or from 1 to 0. The nested second phase, its release and the surplus release at 0 log
    // nothing.
    EXPECT_EQ(calls(), (std::vector<std::string>{"2000:disable", "2000:enable", "2000:disable", "2000:enable"}));

    // Stored texts reach the same functions; unknown and NIL names do nothing.
    call("MskModal", {Value("2000")});
    // The call above gave no second argument, which starts a phase just as true does.
    EXPECT_FALSE(w->isEnabled());
    call("MskModal", {Value("2000"), Value(false)});
    call("MskModal", {Value("9999")});
    call("MskModal", {Value()});
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->counter(), 0);
}

// The first half checks the order of the window calls within one walk, the second the counters
// when the walks of all masks add up.
TEST_F(ModalityTest, ChildrenAreDisabledBeforeTheirParentAndCountedOncePerRegisteredAncestor)
{
    auto root = rootWindow();
    auto parent = mask("500");
    auto child = mask("510", Value("500"));
    auto grandchild = mask("520", Value("510"));
    auto other = mask("600");

    zem::MskModal(Value("500"));
    // The walk goes down the parent names before it touches a window, so the deepest mask comes
    // first. The release keeps the same order and does not reverse it.
    EXPECT_EQ(calls(), (std::vector<std::string>{"520:disable", "510:disable", "500:disable"}));
    zem::MskModal(Value("500"), false);
    EXPECT_EQ(calls(), (std::vector<std::string>{"520:enable", "510:enable", "500:enable"}));

    struct Case {
        const char* leaveOut;
        int parent, child, grandchild, other;
    };
    // Without a name left out, 520 is counted by its own walk and by those of 510 and 500, which
    // gives 3. Leaving out "510" drops that mask's own walk, but 500 still reaches it: 510 gets 1
    // and 520 gets 2. Leaving out "000" gives the same numbers as NIL, because the root window is
    // passed over anyway.
    const Case cases[] = {{nullptr, 1, 2, 3, 1}, {"510", 1, 1, 2, 1}, {"600", 1, 2, 3, 0}, {"000", 1, 2, 3, 1}};
    for (const Case& c : cases) {
        const Value leaveOut = c.leaveOut ? Value(c.leaveOut) : Value();
        zem::MskModalAll(leaveOut, true);
        EXPECT_EQ(parent->counter(), c.parent) << (c.leaveOut ? c.leaveOut : "NIL");
        EXPECT_EQ(child->counter(), c.child);
        EXPECT_EQ(grandchild->counter(), c.grandchild);
        EXPECT_EQ(other->counter(), c.other);
        EXPECT_EQ(other->isEnabled(), c.other == 0);
        EXPECT_FALSE(grandchild->isEnabled());
        // The root window keeps its state through every phase.
        EXPECT_TRUE(root->isEnabled());
        EXPECT_EQ(root->counter(), 0);
        // The release has to name the same mask as the phase did; otherwise the counters would not
        // return to 0, where the next case expects to start.
        zem::MskModalAll(leaveOut, false);
        for (auto& w : {parent, child, grandchild, other}) {
            EXPECT_EQ(w->counter(), 0) << w->maske();
            EXPECT_TRUE(w->isEnabled()) << w->maske();
        }
    }
}

TEST_F(ModalityTest, AChildCycleEndsAndMasksOpenedDuringTheWalkAreReached)
{
    auto a = mask("A100");
    auto b = mask("B100", Value("A100"));
    // A registration fault: A also lists B as its parent, so each is the other's child.
    zem::MaskRegistration reg;
    reg.window = Value(a);
    reg.parentName = Value("B100");
    // Registers the same window again under its own name, now with B100 as parent, which closes
    // the circle A100, B100, A100.
    zem::MskRegister("A100", reg);
    zem::MskModal(Value("A100"));
    // A count of 1 for both shows that a walk enters a mask once, even when the circle leads back
    // to it.
    EXPECT_EQ(a->counter(), 1);
    EXPECT_EQ(b->counter(), 1);
    zem::MskModal(Value("A100"), false);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(b->isEnabled());

    // The first mask's disable opens another mask: the walk reads the count again and reaches it.
    std::shared_ptr<TestMask> late;
    // Runs inside the walk, when A100 is asked to disable. The check of late keeps C100 from being
    // created a second time should A100 be disabled again.
    a->onDisable = [&] {
        if (!late)
            late = mask("C100");
    };
    zem::MskModalAll(Value(), true);
    ASSERT_TRUE(late);
    // C100 has no parent, so its own walk is the one that counts it.
    EXPECT_EQ(late->counter(), 1);
    EXPECT_FALSE(late->isEnabled());
    // Both counters had returned to 0 above. Here each mask is counted by its own walk and once
    // more as the other's child.
    EXPECT_EQ(a->counter(), 2);
    EXPECT_EQ(b->counter(), 2);
}

TEST_F(ModalityTest, AllMasksGoToTheTaskBarAndComeBackWithTheCalendarHidden)
{
    auto root = rootWindow();
    auto list = mask("2000");
    auto record = mask("2000M", Value("2000"));
    auto other = mask("560");
    auto calendar = mask("CAL");
    // Empties the log, so that the lists below hold nothing from creating the windows.
    calls();

    zem::MskAllTotaskbar();
    // Last registered first; the root window and the record mask are left alone.
    EXPECT_EQ(calls(), (std::vector<std::string>{"CAL:hide", "560:setFrameState", "2000:setFrameState"}));
    // The frame state is waited for while events are pumped, since it need not have changed when
    // the call returns. A window left alone reports 3, as root and record show below.
    EXPECT_TRUE(xbp::test::pumpUntil([&] { return list->getFrameState() == 1 && other->getFrameState() == 1; }));
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(root->getFrameState(), 3);
    EXPECT_EQ(record->getFrameState(), 3);
    EXPECT_TRUE(record->isVisible());

    call("MskAllToDesktop", {});
    // On the way back a show follows each setFrameState, while the calendar is hidden once more
    // instead. The order is again last registered first, and "2000M" is still left out.
    EXPECT_EQ(calls(), (std::vector<std::string>{"CAL:hide", "560:setFrameState", "560:show", "2000:setFrameState",
                                                 "2000:show"}));
    EXPECT_TRUE(xbp::test::pumpUntil([&] { return list->getFrameState() == 3 && other->getFrameState() == 3; }));
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(calendar->isVisible());
}

// A list "2000" with a browse over KUNDEN and the record masks "2000M", "2100M", "2200M", each with an
// edit field bound to the customer's name through a counting data link.
class RecordMaskTest : public MaskWindowTest {
protected:
    // The base comes first because mask() needs the GUI and the emptied registry. The table must
    // be open on its one record before the browse is created over it.
    void SetUp() override
    {
        MaskWindowTest::SetUp();
        dbe::dbeSys();
        const std::string table = dir.file("kunden.dbf");
        ASSERT_TRUE(dbe::DbCreate(table, dbe::Structure{{"NAME", 'C', 10, 0}}));
        ASSERT_TRUE(dbe::DbUseArea(true, "", table, "KUNDEN", false, false));
        ASSERT_TRUE(dbe::DbAppend());
        dbe::FieldPut("NAME", Value("Dorn"));
        dbe::DbCommit();
        dbe::DbGoTop();
        list = mask("2000");
        browse = std::make_shared<zem::XbpZemBrowse>();
        browse->m(zem::TB::TbAlias) = Value("KUNDEN");
        browse->configure(list->drawingArea(), nullptr, {5, 5}, {300, 180}, {}, true);
        ASSERT_TRUE(browse->create());
        // Counts the runs of the browse's stableBlock, by which the tests tell whether a record
        // mask was really opened from the list.
        browse->stableBlock = Value(xb::makeBlock([this](xb::Args) {
            ++stableRuns;
            return Value();
        }));
        for (const char* name : {"2000M", "2100M", "2200M"})
            recordMask(name);
        calls();
    }
    // Controllers and tables go before the base resets the registry. The directory is a member and
    // outlives this method, so the table is closed before its directory object is destroyed.
    void TearDown() override
    {
        for (auto& c : controllers)
            c->destroy();
        dbe::DbCloseAll();
        MaskWindowTest::TearDown();
    }

    // Builds one record mask as a child of "2000", with its own controller and one field. It ends
    // hidden, so that a visible mask later proves that the tested call showed it.
    void recordMask(const std::string& name)
    {
        auto controller = std::make_shared<zem::XbpGetController>();
        auto w = mask(name, Value("2000"), Value(controller), {420, 40}, {300, 160});
        auto field = std::make_shared<zem::XbpGet>();
        // The link counts a call without a value, or with NIL, as a read. A passed value is not
        // stored: the answer is the field's content either way. The name is captured by copy
        // because the block outlives this call's argument.
        field->dataLink = Value(xb::makeBlock([this, name](xb::Args a) {
            if (a.empty() || a[0].isNil())
                ++reads[name];
            return xb::dbe::FieldGet("NAME");
        }));
        field->configure(w->drawingArea(), nullptr, {20, 60}, {160, 24}, {}, true);
        ASSERT_TRUE(field->create());
        controller->init(w);
        controller->create();
        controllers.push_back(controller);
        zem::MskSetFirstget(Value(name), Value(field));
        fields[name] = field;
        w->hide();
    }
    void setRights(const std::string& rights)
    {
        for (auto& c : controllers)
            c->Rights = Value(rights);
    }
    // The cast holds because mask() registers nothing but TestMask windows; name must be a
    // registered one.
    std::shared_ptr<TestMask> window(const std::string& name)
    {
        return std::static_pointer_cast<TestMask>(zem::MskGet(Value(name)).asObject());
    }

    oxa::test::TempDir dir{"oxa-modality"};
    std::shared_ptr<TestMask> list;
    std::shared_ptr<zem::XbpZemBrowse> browse;
    std::vector<std::shared_ptr<zem::XbpGetController>> controllers;
    std::map<std::string, std::shared_ptr<zem::XbpGet>> fields;
    std::map<std::string, int> reads;
    int stableRuns = 0;
};

TEST_F(RecordMaskTest, TheListsBlocksChooseTheMaskTheSecondHavingTheLastWord)
{
    setRights("KLMNS");
    struct Case {
        const char* maskBlock;
        const char* addiBlock;
        const char* shown;
    };
    // With no block the passed name "2000M" stands; a single block's answer replaces it; with
    // both, "2200M" from the second wins over "2100M".
    const Case cases[] = {{nullptr, nullptr, "2000M"}, {"2100M", nullptr, "2100M"}, {"2100M", "2200M", "2200M"},
                          {nullptr, "2200M", "2200M"}};
    // A null name gives NIL in place of a block, so the list window has no choice to offer. The
    // captured pointer stays valid because the names are string literals.
    auto answer = [](const char* name) {
        return name ? Value(xb::makeBlock([name](xb::Args) { return Value(name); })) : Value();
    };
    for (const Case& c : cases) {
        list->m(zem::ZM::ZemMaskBlock) = answer(c.maskBlock);
        list->m(zem::ZM::ZemAddiMAsks) = answer(c.addiBlock);
        reads.clear();
        const Value shown = zem::MsKStd(Value(list), Value("2000M"), Value(browse), Value("KUNDEN"));
        ASSERT_TRUE(shown.isObject()) << c.shown;
        EXPECT_EQ(window(c.shown).get(), shown.asObject().get()) << c.shown;
        EXPECT_TRUE(window(c.shown)->isVisible()) << c.shown;
        EXPECT_EQ(reads[c.shown], 1) << c.shown;
        // Two cases in a row end at "2200M"; without hiding it, the last one would find it visible
        // from the case before.
        window(c.shown)->hide();
    }
    EXPECT_EQ(stableRuns, int(std::size(cases)));
}

TEST_F(RecordMaskTest, WithRightKTheRecordIsReadAndTheFirstFieldFocusedWithoutItOnlyShown)
{
    struct Case {
        const char* rights;
        int reads;
        bool fieldFocused;
    };
    // Without K the mask still opens, but the data link is not read and the field must not hold
    // the focus.
    for (const Case& c : {Case{"KLMNS", 1, true}, Case{"LMNS", 0, false}, Case{"", 0, false}}) {
        setRights(c.rights);
        reads.clear();
        auto w = window("2000M");
        const Value shown = call("MsKStd", {Value(list), Value("2000M"), Value(browse), Value("KUNDEN")});
        ASSERT_TRUE(shown.isObject()) << c.rights;
        activate(w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(reads["2000M"], c.reads) << c.rights;
        EXPECT_TRUE(xbp::test::pumpUntil([&] {
            auto focus = xbp::appFocus();
            return c.fieldFocused ? focus == fields["2000M"] : focus != fields["2000M"];
        })) << c.rights;

        // Closing the record mask hides it; it stays registered and the browse gets the focus back.
        w->callSlot("close");
        EXPECT_FALSE(w->isVisible());
        // The same window object is still registered after closing, which lets the next case open
        // it again.
        EXPECT_EQ(zem::MskGet(Value("2000M")).asObject().get(), w.get());
    }
}

TEST_F(RecordMaskTest, NothingHappensAtEndOfFileOrForAMaskThatIsNotOpen)
{
    setRights("KLMNS");
    reads.clear();
    dbe::DbGoBottom();
    // Skipping past the last record puts the table at end of file, the state in which the browse
    // has no row to open.
    dbe::DbSkip(1);
    ASSERT_TRUE(dbe::Eof());
    EXPECT_TRUE(zem::MsKStd(Value(list), Value("2000M"), Value(browse), Value("KUNDEN")).isNil());
    // Back on a record, so that the NIL below can come from the unregistered name alone.
    dbe::DbGoTop();
    EXPECT_TRUE(zem::MsKStd(Value(list), Value("3000M"), Value(browse), Value("KUNDEN")).isNil());
    // SetUp emptied the log, so this proves that neither refused call showed, hid or disabled a
    // window.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(stableRuns, 0);
    EXPECT_TRUE(reads.empty());
    EXPECT_FALSE(window("2000M")->isVisible());
    // Without a browse the mask opens whatever the table stands on.
    EXPECT_TRUE(zem::MsKStd(Value(), Value("2000M")).isObject());
    EXPECT_TRUE(window("2000M")->isVisible());
}

}  // namespace
}  // namespace regtest
