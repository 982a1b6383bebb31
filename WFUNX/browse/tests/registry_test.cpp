#include "WFUNX/browse/tests/browsefixture.h"

#include "WFUNX/shell/eventloop.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/stddialogs.h"

namespace browsetest {
namespace {

using RegistryTest = BrowseFixture;

Value call(const char* function, std::vector<Value> args = {})
{
    return xb::callFunction(function, xb::Args(args));
}

Value classCall(const char* method, std::vector<Value> args = {})
{
    Value cls = call("XbpZemBrowse"), r;
    cls.asObject()->callMethod(method, xb::Args(args), r);
    return r;
}

bool is(const Value& v, const std::shared_ptr<XbpZemBrowse>& b) { return v.isObject() && v.asObject() == b; }

TEST_F(RegistryTest, LookupReplaceAndRemoval)
{
    EXPECT_EQ(XbpZemBrowse::GetPointer(Value(7)), 0);
    EXPECT_TRUE(call("Tbget", {Value(7)}).isNil());

    auto one = browse(1, false), two = browse(2, false), three = browse(3, false);
    EXPECT_EQ(classCall("GetPointer", {Value(3)}).toNum(), 3);
    EXPECT_TRUE(is(call("Tbget", {Value(2)}), two));
    EXPECT_EQ(classCall("GetTbArr").arrayLen(), 3u);

    // A newer browse of a number takes the older one's place.
    auto newer = browse(2, false);
    EXPECT_EQ(XbpZemBrowse::GetTbArr().size(), 3u);
    EXPECT_TRUE(is(call("Tbget", {Value(2)}), newer));
    // The replaced browse goes without taking the newer one's entry along.
    EXPECT_TRUE(two->Destroy());
    EXPECT_TRUE(is(call("Tbget", {Value(2)}), newer));

    classCall("Delobj", {Value(2)});
    EXPECT_TRUE(is(XbpZemBrowse::Getobj(2), three)) << "later entries move down";
    EXPECT_TRUE(call("Tbget", {Value(2)}).isNil());

    // NIL entries are skipped by every walk.
    classCall("SetObj", {Value(1), Value()});
    EXPECT_EQ(XbpZemBrowse::GetPointer(Value(1)), 0);
    XbpZemBrowse::TbUpdate();
    XbpZemBrowse::TbChangeInsert();
    EXPECT_EQ(classCall("NewPointer", {Value(xb::ObjectRef(one))}).toNum(), 3);
    EXPECT_TRUE(is(call("Tbget", {Value(1)}), one));

    // A marks window's browse is not registered and never deregisters.
    auto marks = std::make_shared<XbpZemBrowse>();
    marks->m(TB::TBProNr) = Value(1);
    marks->m(TB::TBMarkRefObject) = Value(true);
    marks->Destroy();
    EXPECT_TRUE(is(call("Tbget", {Value(1)}), one));
    one->Destroy();
    EXPECT_TRUE(call("Tbget", {Value(1)}).isNil());
}

TEST_F(RegistryTest, StartValuesAndDestroy)
{
    auto b = browse(5);
    struct Case {
        const char* member;
        Value value;
    } cases[] = {
        {"TBDoNotindex", Value(false)}, {"TbAutoRefresh", Value(true)}, {"tbHeaderIndex", Value(true)},
        {"TBLastMArkRec", Value(0)},    {"TbSearchGetBuffer", Value(std::string(35, ' '))},
        {"TbStdIndex", Value("")},      {"TbIsRecMArked", Value(false)}, {"TBMskDispFocus", Value(true)},
        {"CursorMode", Value(3)},       {"TbAufgabenTyp", Value("")},   {"Finderobj", Value()},
    };
    for (const auto& c : cases) {
        Value v;
        ASSERT_TRUE(b->getMember(c.member, v)) << c.member;
        EXPECT_TRUE(v.identical(c.value)) << c.member;
    }
    Value arr;
    ASSERT_TRUE(b->getMember("MArkArrTb", arr));
    EXPECT_TRUE(arr.isArray() && arr.arrayLen() == 0);
    Value color;
    EXPECT_TRUE(b->getMember("TbrowColor", color));
    EXPECT_EQ(color.toNum(), xb::xbe::clr::rgb(240, 240, 240));
    // Members and methods sharing a name up to case are distinct.
    b->setMember("TBSearchget", Value("Feld"));
    Value field, result;
    b->getMember("TBSearchget", field);
    EXPECT_EQ(field.toStr(), "Feld");
    EXPECT_TRUE(b->getMember("TbWildSeek", field));
    EXPECT_TRUE(b->callMethod("TBSKIPPER", xb::Args(), result)) << "methods answer by name";

    b->m(TB::MArkArrTb).asArray().items.push_back(Value(3));
    b->m(TB::DialogObj) = Value("fenster");
    b->m(TB::TBAddArr) = Value::array({Value(1)});
    ASSERT_TRUE(b->callMethod("Destroy", xb::Args(), result));
    EXPECT_TRUE(result.toBool());
    for (TB a : {TB::SearchArr, TB::TbActKeys, TB::MArkArrTb, TB::MArkArr, TB::TBAddArr, TB::TbFelder})
        EXPECT_TRUE(b->m(a).isArray() && b->m(a).arrayLen() == 0) << XbpZemBrowse::memberName(a);
    for (TB o : {TB::DialogObj, TB::TBSearchget, TB::MArkObject, TB::TbTasksobj})
        EXPECT_TRUE(b->m(o).isNil()) << XbpZemBrowse::memberName(o);
    EXPECT_FALSE(b->isCreated());
    EXPECT_TRUE(call("Tbget", {Value(5)}).isNil());
}

// A mask whose window writes pending edits when asked: the idle refresh goes through it.
class RefreshTest : public BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        window = recorder(log, {"ZemWriteData", "ZemDispRootDetails"}, Value(false));
        zem::MaskRegistration reg;
        reg.window = Value(xb::ObjectRef(window));
        zem::MskRegister("KU", reg);
    }
    std::shared_ptr<XbpZemBrowse> scoped(int number, const char* mask = "KU")
    {
        auto b = browse(number);
        b->m(TB::TbMAske) = Value(mask);
        b->TbSetFilter(Value(), Value("A"));
        return b;
    }
    // Another station adds a record to group A.
    void addToA()
    {
        const int here = dbe::Select();
        ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", table, "ANDERE", true, false));
        ASSERT_TRUE(dbe::DbAppend());
        dbe::FieldPut("GRP", Value("A"));
        dbe::FieldPut("NAME", Value("Aaron"));
        dbe::DbCommit();
        dbe::DbCloseArea();
        dbe::DbSelectArea(here);
    }
    long writes() const { return std::count(log.begin(), log.end(), "ZemWriteData:KUNDEN"); }

    std::vector<std::string> log;
    std::shared_ptr<xb::DataObject> window;
};

TEST_F(RefreshTest, TbUpdateRefreshesAutoRefreshingBrowsesOnly)
{
    auto live = scoped(1);
    auto fixed = scoped(2);
    fixed->m(TB::TbAutoRefresh) = Value(false);
    addToA();
    XbpZemBrowse::TbUpdate();
    EXPECT_EQ(writes(), 1) << "pending edits of the live browse's mask are offered for writing first";
    EXPECT_EQ(live->filledRows(), 4);
    EXPECT_EQ(fixed->filledRows(), 3) << "a browse without automatic refresh keeps its page";

    // An edit that fails its check: nothing is written and the browse is left alone.
    zem::setSaveMaskCheck([](const Value&) { return false; });
    addToA();
    XbpZemBrowse::TbUpdate();
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(live->filledRows(), 4);
    zem::setSaveMaskCheck({});
    XbpZemBrowse::TbUpdate();
    EXPECT_EQ(live->filledRows(), 5);
}

TEST_F(RefreshTest, PendingEditOfTheCurrentAreaSurvivesTheRefresh)
{
    auto b = scoped(1);
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", table, "EDIT", true, false));
    dbe::DbGoTop();
    ASSERT_TRUE(dbe::RLock());
    dbe::FieldPut("NAME", Value("Geändert"));
    XbpZemBrowse::TbUpdate();
    EXPECT_EQ(std::string(xb::rtrim(dbe::FieldGet("NAME").toStr())), "Geändert");
    dbe::DbCloseArea();
}

TEST_F(RefreshTest, WrittenEditsRefreshThemselves)
{
    auto b = scoped(1);
    window->setMember("ZemWriteData", Value(xb::makeBlock([this](xb::Args) {
        log.push_back("ZemWriteData:KUNDEN");
        return Value(true);
    })));
    addToA();
    b->TBREFRESH(Value(true));
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(b->filledRows(), 3) << "the write's own refresh is the only one";
}

// A write of this program through any work area reaches every auto-refreshing browse over the table
// with the event loop's next pass (no key, no idle refresh): the page shows it, the status row counts the
// browse's rows (scope and deleted setting), the cursor keeps its record and its row. A browse whose area
// holds a lock (an edit under way) waits for a later look.
TEST_F(RefreshTest, WritesOfThisProgramShowAtOnceWithTheirCount)
{
    const bool hidden = dbe::setDeletedHidden(true);  // as the program runs
    auto b = scoped(1);
    std::vector<std::string> counts, shown;
    auto status = recorder(counts, {"setCaption"});
    auto win = recorder(shown, {"ZemDispRootDetails"});
    win->setMember("ZemStatusRowRecords", Value(xb::ObjectRef(status)));
    win->setMember("ObjAlias", Value("kunden"));
    b->m(TB::DialogObj) = Value(xb::ObjectRef(win));
    b->TbShowCount();
    ASSERT_EQ(counts, std::vector<std::string>{"setCaption:3"});
    b->down();
    dbe::WorkArea* wa = dbe::areaByAlias("KUNDEN");
    const uint32_t cursor = wa->recNo();
    const std::string name = b->cellText(b->rowPos(), 1);
    ASSERT_EQ(b->rowPos(), 2);
    // One pass of the event loop, without its idle refresh: the look a write asked for runs there.
    auto look = [] { zem::ZemAppEvent(Value(5), Value(0)); };
    // The cursor stays on its record, and its row shows that record (a short list shows from its top, so
    // a row added above moves the cursor's row down by one).
    auto expectCursorKept = [&](int row) {
        EXPECT_EQ(wa->recNo(), cursor);
        EXPECT_EQ(b->rowPos(), row);
        EXPECT_EQ(b->cellText(b->rowPos(), 1), name);
    };

    addToA();  // "Aaron" sorts first
    look();
    EXPECT_EQ(b->filledRows(), 4);
    EXPECT_EQ(counts.back(), "setCaption:4");
    expectCursorKept(3);

    // A deletion elsewhere: the row goes, the count follows.
    const int here = dbe::Select();
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", table, "ANDERE", true, false));
    dbe::DbGoto(dbe::LastRec());  // Aaron
    ASSERT_TRUE(dbe::RLock());
    EXPECT_TRUE(dbe::DbDelete());
    dbe::DbCommit();
    dbe::DbUnlock();
    dbe::DbCloseArea();
    dbe::DbSelectArea(here);
    look();
    EXPECT_EQ(counts.back(), "setCaption:3");
    EXPECT_EQ(b->filledRows(), 3);
    expectCursorKept(2);

    // An edit under way in the browse's own area: nothing moves there until the lock is gone.
    ASSERT_TRUE(wa->rlock());
    const size_t seen = counts.size();
    addToA();
    look();
    EXPECT_EQ(counts.size(), seen);
    EXPECT_EQ(b->filledRows(), 3);
    wa->unlock();
    XbpZemBrowse::TbUpdate();
    EXPECT_EQ(b->filledRows(), 4);
    EXPECT_EQ(counts.back(), "setCaption:4") << "the idle refresh takes what waited";
    expectCursorKept(3);
    dbe::setDeletedHidden(hidden);
}

TEST_F(RefreshTest, TheEventLoopsIdleRefreshRunsTbUpdate)
{
    auto b = scoped(1);
    addToA();
    xbp::dispatchPendingEvents();  // the window system's own events first: the wait must time out
    int readings = 0;
    zem::setEventClock([&readings] { return readings++ == 0 ? 0.0 : 100.0; });
    zem::ZemAppEvent(Value(1), Value(60));
    zem::setEventClock({});
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(b->filledRows(), 4);
}

TEST_F(RegistryTest, InsertModeShownInEveryBrowseWindow)
{
    std::vector<std::string> log;
    auto field1 = recorder(log, {"setCaption"}), field2 = recorder(log, {"setCaption"});
    for (auto& field : {field1, field2}) {
        auto win = std::make_shared<xb::DataObject>();
        win->setMember("ZemStatusrowInsert", Value(xb::ObjectRef(field)));
        browse(int(browses.size()) + 1, false)->m(TB::DialogObj) = Value(xb::ObjectRef(win));
    }
    browse(9, false);  // no window: skipped
    const bool before = xb::xbp::setReadInsert(true);
    call("TbChangeInsert");
    xb::xbp::setReadInsert(false);
    classCall("TbChangeInsert");
    xb::xbp::setReadInsert(before);
    EXPECT_EQ(log, (std::vector<std::string>{"setCaption:EIN", "setCaption:EIN", "setCaption:ÜB", "setCaption:ÜB"}));
}

TEST_F(RegistryTest, BuildingFilterFieldAndBarHeight)
{
    std::vector<std::string> log;
    auto win = recorder(log, {"ZemTbNew"}, Value("neu"));
    std::vector<Value> args;
    for (int i = 1; i <= 20; ++i)
        args.push_back(Value(i));
    args[0] = Value(xb::ObjectRef(win));
    EXPECT_EQ(call("TbObjectDB", args).toStr(), "neu");
    EXPECT_EQ(log, std::vector<std::string>{"ZemTbNew:4:6:9:10:11:12:14:15:16:17:18:19:20"})
        << "position, size, picture, resize, buttons and takeover are not passed";
    log.clear();
    args[3] = Value(0);
    EXPECT_TRUE(call("TbObjectDB", args).isNil());
    EXPECT_TRUE(log.empty());

    call("TbStartFilterStatus", {Value(), Value(42)});  // no browse of that number: nothing

    auto area = window()->drawingArea();
    auto button = std::make_shared<xbp::XbpPushButton>();
    auto combo = std::make_shared<xbp::XbpComboBox>();
    auto check = std::make_shared<xbp::XbpCheckBox>();
    button->configure(area, nullptr, {5, 10}, {80, 24}, {}, true);
    combo->configure(area, nullptr, {90, 10}, {120, 100}, {}, true);
    check->configure(area, nullptr, {220, 10}, {80, 20}, {}, true);
    for (xbp::PartRef p : std::vector<xbp::PartRef>{button, combo, check})
        ASSERT_TRUE(p->create());
    Value controls = Value::array({Value(xb::ObjectRef(button)), Value(xb::ObjectRef(combo)), Value(xb::ObjectRef(check))});
    EXPECT_EQ(call("TbSetIcon", {Value(999), Value(200), controls}).toNum(), 200);
    const int list = std::dynamic_pointer_cast<xbp::XbpPart>(combo->listPart())
                         ? std::dynamic_pointer_cast<xbp::XbpPart>(combo->listPart())->currentSize().h
                         : 0;
    EXPECT_EQ(button->currentPos(), (xbp::XbPoint{5, 200}));
    EXPECT_EQ(combo->currentPos(), (xbp::XbPoint{90, 200 - (list - 2)}));
    EXPECT_EQ(check->currentPos(), (xbp::XbPoint{220, 204}));
    EXPECT_EQ(call("TbSetIcon", {Value(0), Value(50), Value::array()}).toNum(), 50);
}

}  // namespace
}  // namespace browsetest
