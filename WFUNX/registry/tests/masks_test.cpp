/*
 * Exercises the registry of open masks, from the lookup of a single record up to closing the masks
 * for a change of user. A test usually registers windows with open(), calls the registry through
 * ZemMasken or the free Msk functions, and then compares records, names() or the lines the test
 * windows wrote to log. The order of those lines matters as much as their content, because it
 * shows which window was told what, and when. The message tests preset answer and read the message
 * numbers back from shown. CloseAllTest adds four masks with close blocks and a call stack of
 * known content, so that a whole closing walk can be followed. Check hooks, flags and registered
 * functions outlive a test, so a test that changes them puts them back.
 */
#include "WFUNX/mask/aboutbox.h"
#include "WFUNX/registry/tests/registryfixture.h"

#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"

#include <atomic>
#include <thread>

namespace regtest {
namespace {

using zem::MK;
using zem::ZemMasken;

// The callable is moved into the block, so whatever it captures by reference must outlive the last
// run of the block.
Value block(std::function<Value(xb::Args)> fn) { return Value(xb::makeBlock(std::move(fn))); }

class MaskRegistryTest : public RegistryTest {};

// The rows share one registry and run in order: "append creates" raises the count to 2, and the
// rows after it rely on that. A name that is not text gives 0 and creates nothing, even with
// append.
TEST_F(MaskRegistryTest, LookupIsExactAndAppendCreatesOneRecord)
{
    open("2000");
    struct Case {
        const char* what;
        Value name;
        bool append;
        // Position counted from 1; 0 means not found.
        int index;
        // Number of records after the lookup, which shows whether the call created one.
        int count;
    } cases[] = {
        {"registered name", Value("2000"), false, 1, 1},
        {"other case", Value("2000m"), false, 0, 1},
        {"trailing blank", Value("2000 "), false, 0, 1},
        {"not text", Value(2000), true, 0, 1},
        {"unregistered, no append", Value("560"), false, 0, 1},
        {"append creates", Value("560"), true, 2, 2},
        {"append finds the existing record", Value("560"), true, 2, 2},
        {"registered name with append", Value("2000"), true, 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZemMasken::GetPointer(c.name, c.append), c.index) << c.what;
        EXPECT_EQ(ZemMasken::GetNumberMasks(), c.count) << c.what;
    }
    // Two records exist by now, so 0 and 3 are the nearest indexes outside the valid range 1 to 2.
    EXPECT_EQ(ZemMasken::Getobj(0), nullptr);
    EXPECT_EQ(ZemMasken::Getobj(3), nullptr);
}

// The record is made by GetPointer with append, without a window, so the values seen are those the
// record starts with.
TEST_F(MaskRegistryTest, NewRecordHasTheStartValues)
{
    ZemMasken::GetPointer(Value("560"), true);
    auto rec = ZemMasken::Getobj(1);
    ASSERT_NE(rec, nullptr);
    struct Member {
        MK member;
        // Type letter and value in one text: U for NIL, C for text, A with the array length, N for
        // a number, L for a logical. An empty array is "A:0" and thus differs from NIL.
        const char* shown;
    } expected[] = {
        {MK::ZemMaske, "C:560"},          {MK::ZemDialog, "U"},           {MK::ZemGetController, "U"},
        {MK::ZemGenButtons, "U"},         {MK::ZemBrowser, "U"},          {MK::ZemRights, "U"},
        {MK::ZemAlias, "U"},              {MK::ZemDispCodeblocks, "A:0"}, {MK::ZemNewAlternativeFunc, "U"},
        {MK::ZemChilds, "A:0"},           {MK::ZemParentMAske, "U"},      {MK::ZemThreads, "N:0"},
        {MK::ZemFirstGet, "U"},           {MK::ZemNewFunc, "U"},          {MK::ZemkeyTraps, "A:0"},
        {MK::ZemStats, "A:0"},            {MK::ZemShortcutAktiv, "L:F"},  {MK::ZemShortcutKey, "U"},
    };
    for (const Member& m : expected) {
        Value v;
        ASSERT_TRUE(rec->getMember(ZemMasken::memberName(m.member), v)) << ZemMasken::memberName(m.member);
        // A type outside these five becomes "?", which no row expects, so it fails the comparison.
        std::string shown = v.isNil()       ? "U"
                            : v.isString()  ? "C:" + v.asStr()
                            : v.isArray()   ? "A:" + std::to_string(v.arrayLen())
                            : v.isNumeric() ? "N:" + std::to_string(int(v.asNum()))
                            : v.isLogical() ? std::string("L:") + (v.asBool() ? "T" : "F")
                                            : "?";
        EXPECT_EQ(shown, m.shown) << ZemMasken::memberName(m.member);
    }
    // Two new records never share an array.
    ZemMasken::GetPointer(Value("561"), true);
    // Both arrays are empty, so comparing contents would prove nothing; identical() tells whether
    // they are the same array. A shared one would give a child added to one mask to the other as
    // well.
    EXPECT_FALSE(ZemMasken::Getobj(2)->get(MK::ZemChilds).identical(rec->get(MK::ZemChilds)));
}

// Indexes are positions, not lasting handles. Removing B at 2 moves C from 3 to 2, and removing C
// then moves D from 3 to 2. With A and D left, DelObj(0) and DelObj(3) are out of range and change
// nothing.
TEST_F(MaskRegistryTest, RemovalMovesLaterRecordsDown)
{
    for (const char* n : {"A", "B", "C", "D"})
        open(n);
    ZemMasken::DelObj(2);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_EQ(ZemMasken::GetPointer(Value("C")), 2);
    zem::Mskdel(Value("C"));
    EXPECT_EQ(ZemMasken::GetPointer(Value("D")), 2);
    ZemMasken::DelObj(0);
    ZemMasken::DelObj(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "D"}));
}

TEST_F(MaskRegistryTest, DisplayBlocksRunInOrderAndGoByTag)
{
    open("2000");
    std::vector<std::string> ran;
    // The label is captured by value, but ran by reference, so clearing ran between two runs also
    // works for blocks that are already stored.
    auto tagged = [&](const char* what) { return block([&ran, what](xb::Args) { ran.push_back(what); return Value(); }); };
    zem::MskSetCodeblock(Value("2000"), tagged("a1"), Value("A"));
    zem::MskSetCodeblock(Value("2000"), tagged("b"), Value("B"));
    zem::MskSetCodeblock(Value("2000"), tagged("a2"), Value("A"));
    // Without a tag the block is filed under the mask's own name, here "2000"; the later delete
    // without a tag relies on this.
    zem::MskSetCodeblock(Value("2000"), tagged("own"));
    // A value that is not a block is stored with its tag but skipped when the blocks run. It is
    // missing from ran, yet it counts among the entries left below.
    zem::MskSetCodeblock(Value("2000"), Value("not a block"), Value("C"));
    zem::MskSetCodeblock(Value("2000"), tagged("a3"), Value("A"));
    zem::MskSetCodeblock(Value("560"), tagged("unregistered"));

    ZemMasken::find(Value("2000"))->ZemExeDispCodeBlocks();
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b", "a2", "own", "a3"}));

    // Deleting by tag removes each A entry, although others lie between them. Six entries were
    // stored (a1, b, a2, own, the text, a3), so three remain. The result is the record's own
    // array, not a copy, so changing it changes the mask.
    Value left = zem::MskDelCodeblock(Value("2000"), Value("A"));
    ASSERT_TRUE(left.isArray());
    EXPECT_EQ(left.arrayLen(), 3u);
    EXPECT_TRUE(left.identical(ZemMasken::find(Value("2000"))->get(MK::ZemDispCodeblocks)));
    zem::MskDelCodeblock(Value("2000"));  // the pair tagged with the mask's own name
    ran.clear();
    ZemMasken::find(Value("2000"))->ZemExeDispCodeBlocks();
    EXPECT_EQ(ran, (std::vector<std::string>{"b"}));
    EXPECT_TRUE(zem::MskDelCodeblock(Value("560")).isNil());
}

TEST_F(MaskRegistryTest, SettersAndGettersOfAnOpenMask)
{
    auto w = open("2000");
    Value b1 = block([](xb::Args) { return Value(1); });
    Value b2 = block([](xb::Args) { return Value(2); });
    // The same setters run for an open and an unregistered name; the second pass must not create a
    // record for "560".
    for (const char* name : {"2000", "560"}) {
        zem::MskNewFunc(Value(name), b1);
        zem::MskNewAlterFunc(Value(name), b2);
        zem::MskSetFirstget(Value(name), Value("first"));
    }
    // A NIL name must leave the block set for "2000" as it is.
    zem::MskNewFunc(Value(), b1);
    auto rec = ZemMasken::find(Value("2000"));
    EXPECT_TRUE(rec->get(MK::ZemNewFunc).identical(b1));
    EXPECT_TRUE(zem::MskGetNewAlterFunc(Value("2000")).identical(b2));
    EXPECT_EQ(zem::MskGetFirstget(Value("2000")).toStr(), "first");
    EXPECT_TRUE(zem::MskGet(Value("2000")).identical(Value(xb::ObjectRef(w))));
    EXPECT_EQ(ZemMasken::find(Value("560")), nullptr) << "setters create nothing";
    EXPECT_TRUE(zem::MskGet(Value("560")).isNil());
    EXPECT_TRUE(zem::MskGetTb(Value("560")).isNil());
    EXPECT_TRUE(zem::MskGetFirstget(Value()).isNil());
    // For an unregistered mask the children come back as an empty array, whereas the other getters
    // here return NIL, so a caller can take the length without a check.
    Value none = zem::MskGetChilds(Value("560"));
    EXPECT_TRUE(none.isArray() && none.arrayLen() == 0);
    EXPECT_TRUE(zem::MskGetChilds(Value("2000")).identical(rec->get(MK::ZemChilds)));
}

// The window passed as second argument receives nothing: "X" never appears in the log. The name
// alone selects the window, and the result is true even for a NIL or unregistered name.
TEST_F(MaskRegistryTest, MskDispSendsTheRedisplayToTheRegisteredWindow)
{
    auto w = open("2000");
    auto other = dialog("X");
    EXPECT_TRUE(zem::MskDisp(Value(), Value(xb::ObjectRef(other))));
    EXPECT_TRUE(zem::MskDisp(Value("2000"), Value(xb::ObjectRef(other))));
    EXPECT_TRUE(zem::MskDisp(Value("560")));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"2000:ZemDispRootDetails"}));
}

// The parent sends the redisplay to its children in the order they were registered and gets none
// itself, so its name is missing from the log.
TEST_F(MaskRegistryTest, RedisplayTravelsToTheChildren)
{
    open("2000");
    open("2000M", Value("2000"));
    open("2000CA", Value("2000"));
    open("2000M", Value("2000"));  // registered again: still one child entry
    EXPECT_EQ(zem::MskGetChilds(Value("2000")).arrayLen(), 2u);
    EXPECT_EQ(ZemMasken::find(Value("2000M"))->get(MK::ZemParentMAske).toStr(), "2000");
    ZemMasken::find(Value("2000"))->ZemExedispChilds();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"2000M:ZemDispRootDetails", "2000CA:ZemDispRootDetails"}));
}

// Removing a child must also clear what its parent keeps about it: the child entry and the display
// blocks tagged with the child's name. The neighbour "2000CA" has one of each, to show that they
// survive.
TEST_F(MaskRegistryTest, MskdelOfAChildCleansItsParent)
{
    auto controllerWindow = dialog("controller");
    Value controller{xb::ObjectRef(controllerWindow)};
    open("2000");
    open("2000M", Value("2000"), controller);
    open("2000CA", Value("2000"));
    // Two blocks carry the tag "2000M" with one for "2000CA" between them, so a removal that
    // stopped at the first match or skipped an entry after deleting would show.
    zem::MskSetCodeblock(Value("2000"), block([](xb::Args) { return Value(); }), Value("2000M"));
    zem::MskSetCodeblock(Value("2000"), block([](xb::Args) { return Value(); }), Value("2000CA"));
    zem::MskSetCodeblock(Value("2000"), block([](xb::Args) { return Value(); }), Value("2000M"));
    // Aliases are filed under a number, not under the mask name. Mskdel gets 2001 below, so the
    // entry under 2001 goes and the one under 2000 stays.
    zem::MskAliasAdd(Value(2001), Value("WPOSTEN"), Value(7));
    zem::MskAliasAdd(Value(2000), Value("ADRESSEN"), Value(27));
    log.clear();

    EXPECT_TRUE(zem::Mskdel(Value("2000M"), Value(2001)));

    EXPECT_EQ(names(), (std::vector<std::string>{"2000", "2000CA"}));
    Value childs = zem::MskGetChilds(Value("2000"));
    ASSERT_EQ(childs.arrayLen(), 1u);
    Value childName;
    // The child array holds the record objects themselves, so the name has to be read from the
    // member.
    childs.asArray().items[0].asObject()->getMember("ZemMaske", childName);
    EXPECT_EQ(childName.toStr(), "2000CA");
    Value blocks = ZemMasken::find(Value("2000"))->get(MK::ZemDispCodeblocks);
    ASSERT_EQ(blocks.arrayLen(), 1u);
    EXPECT_EQ(blocks.asArray().items[0].asArray().items[1].toStr(), "2000CA");
    EXPECT_TRUE(zem::MskAliasget(Value(2001)).isNil());
    EXPECT_EQ(zem::MskAliasget(Value(2000), Value(27)).toStr(), "ADRESSEN");
    // The controller ends its read first, then the window leaves the menu and its modal state is
    // changed. Destroy comes last, because the two steps before it still call the window.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"controller:Killread(window)", "2000M:ZemMenueDelWindow",
                                                     "2000M:setModalState(1)", "2000M:Destroy(2000M,2001,F)"}));
}

// The third argument false leaves out just the Destroy call: the record goes, and the menu and
// modal steps still run.
TEST_F(MaskRegistryTest, MskdelWithoutDestroyLeavesTheWindowAliveButUnregistered)
{
    open("560");
    EXPECT_TRUE(zem::Mskdel(Value("560"), Value(), Value(false)));
    EXPECT_EQ(ZemMasken::GetNumberMasks(), 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"560:ZemMenueDelWindow", "560:setModalState(1)"}));
    // Unregistered and NIL names: nothing happens, the result is still true.
    EXPECT_TRUE(zem::Mskdel(Value("560")));
    EXPECT_TRUE(zem::Mskdel(Value()));
    // A record made by a group box whose window never registered has nothing to destroy.
    zem::MskAddStat("700", Value("box"));
    EXPECT_EQ(ZemMasken::find(Value("700"))->get(MK::ZemStats).arrayLen(), 1u);
    log.clear();
    EXPECT_TRUE(zem::Mskdel(Value("700"), Value(5)));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(ZemMasken::GetNumberMasks(), 0);
}

TEST_F(MaskRegistryTest, SaveMaskWritesThroughTheWindowUnlessTheControlFailsItsCheck)
{
    auto w = open("2000");
    // This record has no window, so saving must give false although the name is found.
    ZemMasken::GetPointer(Value("NOWIN"), true);
    struct Case {
        const char* what;
        Value name;
        Value alias;
        bool result;
    } cases[] = {
        {"NIL name", Value(), Value("ADR"), false},
        {"empty name", Value(""), Value("ADR"), false},
        {"NIL alias", Value("2000"), Value(), false},
        {"unregistered", Value("560"), Value("ADR"), false},
        {"no window", Value("NOWIN"), Value("ADR"), false},
        {"written", Value("2000"), Value("ADR"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZemMasken::SaveMAsk(c.name, c.alias), c.result) << c.what;
    // The result of SaveMAsk is the window's own answer. The log then holds two writes, one from
    // the "written" row and one from this call; the five other rows returned before reaching the
    // window.
    w->writeResult = false;
    EXPECT_FALSE(ZemMasken::SaveMAsk(Value("2000"), Value("ADR"))) << "the window's answer";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"2000:ZemWriteData(ADR)", "2000:ZemWriteData(ADR)"}));

    w->writeResult = true;
    log.clear();
    // The check is global to the process, so it is reset right after the call; otherwise later
    // tests could not save either.
    zem::setSaveMaskCheck([](const Value&) { return false; });
    EXPECT_FALSE(ZemMasken::SaveMAsk(Value("2000"), Value("ADR")));
    zem::setSaveMaskCheck(nullptr);
    EXPECT_TRUE(log.lines().empty()) << "nothing written while the control fails its check";
}

// The pick window follows the mask only while the pick list has entries. The first HideMask hides
// both windows; after the list is emptied, the second hides the mask alone. The unregistered "560"
// adds no line.
TEST_F(MaskRegistryTest, ShowAndHide)
{
    auto w = open("2000");
    auto pick = dialog("pick");
    w->pickWindow = Value(xb::ObjectRef(pick));
    w->pickList = Value::array({Value("NAME")});
    ZemMasken::Showmask(Value("2000"));
    ZemMasken::HideMask(Value("2000"));
    w->pickList = Value::array();
    ZemMasken::HideMask(Value("2000"));
    ZemMasken::Showmask(Value("560"));
    ZemMasken::HideMask(Value("560"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"2000:ZemShowMask", "2000:ZemPickShow", "2000:hide",
                                                     "pick:hide", "2000:hide"}));
}

// The same registry reached through macro text. New() with a name already present returns the
// existing record: both last rows give "560" followed by the count 2, so the second call added
// nothing.
TEST_F(MaskRegistryTest, StoredTextsReachTheRegistry)
{
    open("2000");
    zem::MskSetFirstget(Value("2000"), Value("F"));
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"ZemMasken():GetPointer('2000')", "1"},
        {"ZemMasken():GetPointer('2000 ')", "0"},
        {"ZemMasken():GetNumberMasks()", "1"},
        {"ZemMasken():Getobj(1):ZemMaske", "2000"},
        {"ZemMasken():Getobj(1):ZemThreads", "0"},
        {"Len(ZemMasken():GetMAskArr())", "1"},
        {"ValType(ZemMasken():Getobj(2))", "U"},
        {"MskGetFirstget('2000')", "F"},
        {"ValType(MskGet('2000'))", "O"},
        {"Len(MskGetChilds('nix'))", "0"},
        {"ZemMasken():New('560'):ZemMaske + Str(ZemMasken():GetNumberMasks(), 1)", "5602"},
        {"ZemMasken():New('560'):ZemMaske + Str(ZemMasken():GetNumberMasks(), 1)", "5602"},
    };
    for (const Case& c : cases) {
        Value v = xb::macroEval(c.text);
        // Numbers are cut to whole numbers first, so that the expected text does not depend on how
        // a numeric value is formatted.
        std::string shown = v.isNumeric() ? std::to_string(int(v.asNum())) : v.toStr();
        EXPECT_EQ(shown, c.result) << c.text;
    }
}

// Each worker starts and ends 2000 threads on "2000", so 16000 starts meet 16000 ends and the
// count must return to 0. A lost update would leave a remainder. The name "gone" has no record,
// and counting on it must not create one.
TEST_F(MaskRegistryTest, ThreadCountsFromManyWorkers)
{
    open("2000");
    open("560");
    constexpr int kWorkers = 8;
    constexpr int kRounds = 2000;
    // Written by several workers at once, hence atomic.
    std::atomic<bool> belowZero{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // A worker undoes only its own start, so between the two calls the count should be
                // at least 1; a negative value means that updates overlapped.
                ZemMasken::AddThreadRef(Value("2000"));
                if (ZemMasken::find(Value("2000"))->get(MK::ZemThreads).toNum() < 0)
                    belowZero = true;
                ZemMasken::DelThreadRef(Value("2000"));
                ZemMasken::DelThreadRef(Value("560"));  // more ends than starts: stays at 0
                ZemMasken::AddThreadRef(Value("gone"));
            }
        });
    // Meanwhile the GUI thread opens and closes other masks, moving the records' indexes.
    for (int i = 0; i < 300; ++i) {
        // Three names take turns: pass 2 opens tmp2 and removes tmp0, pass 3 opens tmp0 and
        // removes tmp1. The list therefore keeps growing and shrinking while the workers look up
        // their records.
        open("tmp" + std::to_string(i % 3));
        zem::Mskdel(Value("tmp" + std::to_string((i + 1) % 3)), Value(), Value(false));
    }
    // The counts are final only after the join, so the checks have to follow it.
    for (auto& t : workers)
        t.join();
    EXPECT_FALSE(belowZero);
    EXPECT_EQ(ZemMasken::find(Value("2000"))->get(MK::ZemThreads).toNum(), 0);
    EXPECT_EQ(ZemMasken::find(Value("560"))->get(MK::ZemThreads).toNum(), 0);
    EXPECT_EQ(ZemMasken::find(Value("gone")), nullptr);
}

// True means that the mask has to stay open. With a count of 0 or no record the answer is false
// without a question, so shown holds just the two messages asked after AddThreadRef.
TEST_F(MaskRegistryTest, ThreadActivityAsksOnlyWhileThreadsRun)
{
    open("2000");
    EXPECT_FALSE(zem::MskThreadActivity(Value("2000")));
    EXPECT_FALSE(zem::MskThreadActivity(Value("560")));
    EXPECT_TRUE(shown.empty());
    ZemMasken::AddThreadRef(Value("2000"));
    answer = 1;  // "Ja": close anyway
    EXPECT_FALSE(zem::MskThreadActivity(Value("2000")));
    answer = 2;  // "Nein": keep it open
    EXPECT_TRUE(zem::MskThreadActivity(Value("2000")));
    EXPECT_EQ(shown, (std::vector<int>{zem::msg::ThreadsRunning, zem::msg::ThreadsRunning}));
}

TEST_F(MaskRegistryTest, WaitPointerWalksTheOpenMasks)
{
    auto root = dialog("000");
    zem::ZemDef().set(zem::ZD::ZemMainDialog, Value(xb::ObjectRef(root)));
    open("2000");
    open("2000M", Value("2000"));
    zem::ZemDef().ZemStartWait();
    std::vector<std::string> pointers;
    // Other calls may log too, so only the pointer lines are compared: the main dialog first, then
    // the masks in the order they were opened.
    for (const std::string& line : log.lines())
        if (line.find(":setPointer") != std::string::npos)
            pointers.push_back(line);
    EXPECT_EQ(pointers, (std::vector<std::string>{"000:setPointer", "2000:setPointer", "2000M:setPointer"}));
}

// Close blocks as the mask window has them: the window deregisters itself; one may refuse.
class CloseAllTest : public MaskRegistryTest {
protected:
    // The base SetUp has to run first, since the windows and the log come from it. The four masks
    // are opened in a fixed order that the tests rely on, because the closing walk runs through it
    // backwards.
    void SetUp() override
    {
        MaskRegistryTest::SetUp();
        install();
        rootWindow = dialog("000");
        zem::ZemDef().set(zem::ZD::ZemMainDialog, Value(xb::ObjectRef(rootWindow)));
        // Kept before the name is registered again, so that TearDown can put the earlier function
        // back.
        previousCallstack = xb::findFunction("MngetCallstack");
        // One entry is plain text and one a nested array, so saving the call stack is tested for
        // both forms.
        xb::registerFunction("MngetCallstack", [](xb::Args) {
            return Value::array({Value("Adressen()"), Value::array({Value("2000"), Value(3)})});
        });
        for (const char* name : {"000", "2000", "2000M", "560"}) {
            auto w = open(name);
            std::string n = name;
            // The name is copied into the block, while refusing is read through the fixture each
            // time the block runs; a test can therefore choose the refusing mask after SetUp. A
            // refusing block returns before Mskdel, so its mask stays registered.
            w->closeBlock = block([this, n](xb::Args) {
                log.add(n + ":close");
                if (refusing == n)
                    return Value(false);
                zem::Mskdel(Value(n));
                return Value(true);
            });
        }
        log.clear();
    }
    void TearDown() override
    {
        if (previousCallstack)
            xb::registerFunction("MngetCallstack", previousCallstack);
        MaskRegistryTest::TearDown();
    }

    // Reads the saved call stack from the table: open it under an alias of its own, seek the user
    // name padded to 20 characters, read the field, then close. The text must be copied out before
    // the closing call. It is empty as long as nothing has been saved.
    std::string laststart()
    {
        EXPECT_TRUE(zem::NeUse(Value("User"), Value("USERREAD"), Value("C"), Value("C")));
        EXPECT_TRUE(xb::dbe::DbSeek(Value(xb::padR("DEMO", 20))));
        std::string memo = xb::dbe::FieldGet("LASTSTART").toStr();
        zem::NeUse(Value(), Value("USERREAD"));
        return memo;
    }

    // Keeps the close calls and close events in log order and drops the other lines, such as those
    // Mskdel writes while a mask deregisters.
    std::vector<std::string> closes()
    {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.find(":close") != std::string::npos || line.find(":handleEvent") != std::string::npos)
                out.push_back(line);
        return out;
    }

    std::shared_ptr<TestDialog> rootWindow;
    // Name of the mask whose close block answers false; empty means that none refuses.
    std::string refusing;
    xb::NativeFn previousCallstack = nullptr;
};

// The masks were opened as 000, 2000, 2000M, 560. Walking backwards closes 560, passes over 2000M,
// closes 2000 and leaves 000, so two of the four stay registered.
TEST_F(CloseAllTest, ClosesListMasksLastFirstAndSavesTheCallStack)
{
    EXPECT_TRUE(zem::MskCloseAll());
    EXPECT_EQ(closes(), (std::vector<std::string>{"560:close", "2000:close"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"000", "2000M"}));
    // The memo text is turned back into an array, to check that the nested entry survived saving
    // and reading.
    Value calls = zem::MemotoA(laststart());
    ASSERT_TRUE(calls.isArray());
    ASSERT_EQ(calls.arrayLen(), 2u);
    EXPECT_EQ(calls.asArray().items[0].toStr(), "Adressen()");
    EXPECT_EQ(calls.asArray().items[1].asArray().items[0].toStr(), "2000");
    EXPECT_TRUE(zem::closingAllowed());
    EXPECT_EQ(xb::dbe::Select("MSKUSER"), 0) << "table User closed again";
}

// "560" is the first mask asked, so its refusal leaves the other three untouched. The call stack
// is not saved and closing is marked as not allowed, which in turn keeps USerchange from flagging
// a change.
TEST_F(CloseAllTest, RefusingMaskStopsTheWalk)
{
    refusing = "560";
    EXPECT_FALSE(zem::MskCloseAll());
    EXPECT_EQ(closes(), (std::vector<std::string>{"560:close"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"000", "2000", "2000M", "560"}));
    EXPECT_FALSE(zem::closingAllowed());
    EXPECT_EQ(laststart(), "");

    // The user change then flags nothing.
    zem::setUserChangeFlag(false);
    zem::USerchange();
    EXPECT_FALSE(zem::userChangeFlagged());
    // The refusal left this global flag false, so it is set back for later tests.
    zem::setClosingAllowed(true);
}

TEST_F(CloseAllTest, WindowWithoutCloseBlockGetsTheCloseEvent)
{
    // The index counts the windows in the order they were made: 0 is the main dialog from SetUp, 1
    // the mask "000", 2 the mask "2000". Another window made earlier in SetUp would shift it.
    windows[2]->closeBlock = Value();  // "2000"
    EXPECT_TRUE(zem::MskCloseAll());
    EXPECT_EQ(closes(), (std::vector<std::string>{"560:close", "2000:handleEvent(1048632)"}));
    // A window closed by the event does not stop the walk, so the call stack is still saved.
    EXPECT_EQ(laststart().empty(), false);
}

// The question comes once in each case. "Nein" closes nothing; "Ja" closes the masks, and the
// login is flagged only if none refused.
TEST_F(CloseAllTest, ChangeOfUserAsksThenClosesEveryMaskAndFlagsTheLogin)
{
    zem::registerAboutFunctions();
    struct Case {
        int answer;  // 1 "Ja", 2 "Nein"
        const char* refusing;
        std::vector<std::string> closes;
        std::vector<std::string> left;
        bool flagged;
    };
    // The masks are opened once in SetUp, so the row order matters: the first two rows leave all
    // four open, and the one that really closes some has to be last.
    const Case cases[] = {
        {2, "", {}, {"000", "2000", "2000M", "560"}, false},
        // A mask that refuses is asked again by the change itself, and the user stays logged in.
        {1, "560", {"560:close", "560:close"}, {"000", "2000", "2000M", "560"}, false},
        {1, "", {"560:close", "2000:close"}, {"000", "2000M"}, true},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        refusing = c.refusing;
        log.clear();
        shown.clear();
        zem::setUserChangeFlag(false);
        // The row with the refusing mask leaves closing forbidden, so both flags are reset before
        // each row.
        zem::setClosingAllowed(true);
        std::vector<Value> none;
        xb::callFunction("MnChangeUser", xb::Args(none));
        EXPECT_EQ(shown, (std::vector<int>{2011})) << c.answer << c.refusing;
        EXPECT_EQ(closes(), c.closes) << c.answer << c.refusing;
        EXPECT_EQ(names(), c.left) << c.answer << c.refusing;
        EXPECT_EQ(zem::userChangeFlagged(), c.flagged) << c.answer << c.refusing;
    }
    zem::setUserChangeFlag(false);
    zem::setClosingAllowed(true);
}

}  // namespace
}  // namespace regtest
